/*
 * Keeps lists of shared, reference-counted resources and decides when one of them is destroyed. A
 * manager takes one reference when it lists a resource, and gives it back when the resource is
 * released and no one else holds it, or when the resource is killed. The release paths take a
 * resource off the list before they release it, because the release can delete it or call back
 * into the manager. The list and its recursive lock are the shared state, and the methods that
 * touch the list take that lock.
 */
#include "gpu/ksc_resource.h"

#include "gpu/ksc_renderer.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace ksc {

struct Resource::ResourceData {};

Resource::Resource() : _resource_data(new ResourceData) {
    set_type(NODE_TYPE_RESOURCE);
}

Resource::~Resource() {
    delete _resource_data;
}

// The managers are shared by the windows' threads: every list operation holds the lock. It is
// recursive because a resource's release may call back into its manager.
struct ResourceMgr::ResourceMgrData {
    std::vector<Resource*> resources;
    std::recursive_mutex lock;
};

ResourceMgr::ResourceMgr() : _data(new ResourceMgrData) {}

ResourceMgr::~ResourceMgr() {
    // The references taken by add_resource are not given back here, so stop has to run earlier for
    // the listed resources to be released.
    delete _data;
}

// A renderer may touch only resources no renderer owns or that it owns itself.
static bool allowed(Renderer* renderer, Resource* resource) {
    // The null test comes first because the last line reads the renderer's id. Owner 0 passes for
    // any renderer; owner 3 passes for renderer 3 and fails for renderer 4.
    if (!renderer) return true;
    int owner = resource->get_renderer_id();
    return owner <= 0 || owner == renderer->get_id();
}

static void erase_first(std::vector<Resource*>& list, Resource* resource) {
    // One match is enough, since add_resource never lists a resource twice. A resource that is not
    // listed leaves the list as it was.
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == resource) {
            list.erase(list.begin() + i);
            return;
        }
    }
}

int ResourceMgr::start(Renderer*) {
    return 1;
}

int ResourceMgr::stop(Renderer* renderer) {
    // Resources that others still hold, or that another renderer owns, stay listed after the stop.
    release_all_resources(renderer, nullptr);
    return 1;
}

bool ResourceMgr::add_resource(Resource* resource) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!resource) return false;
    // A resource already listed gets no second reference, yet the answer is still true.
    // has_resource takes the lock again on this thread, which the recursive mutex allows.
    if (!has_resource(resource)) {
        resource->add_ref();
        _data->resources.push_back(resource);
    }
    return true;
}

bool ResourceMgr::remove_resource(Renderer* renderer, Resource* resource) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!resource) return false;
    erase_first(_data->resources, resource);
    if (allowed(renderer, resource)) resource->release(renderer, nullptr);
    return true;
}

int ResourceMgr::release_resource(Renderer* renderer, Resource* resource, Thread*) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!resource) return 0;
    if (!allowed(renderer, resource)) return 0;
    if (!has_resource(resource)) return resource->release(renderer, nullptr);
    // With the manager and one user the count is 2, so 2 is returned and nothing happens. Once the
    // user has dropped its reference the count is 1 and the resource goes.
    if (resource->get_ref() > 1) return resource->get_ref();
    // Unlist before the release: the resource is deleted by it.
    erase_first(_data->resources, resource);
    resource->release(renderer, nullptr);
    return 0;
}

int ResourceMgr::release_all_resources(Renderer* renderer, Thread*) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    std::vector<Resource*> kept;
    std::vector<Resource*> doomed;
    for (Resource* r : _data->resources) {
        // A count of 1 is the manager's own reference, so nobody else is using the resource.
        if (allowed(renderer, r) && r->get_ref() <= 1)
            doomed.push_back(r);
        else
            kept.push_back(r);
    }
    // The list is settled before any release runs, so a resource whose clean-up calls back into this
    // manager finds a consistent list.
    _data->resources.swap(kept);
    for (Resource* r : doomed)
        r->release(renderer, nullptr);
    return 1;
}

bool ResourceMgr::kill_resource(Renderer* renderer, Resource* resource, Thread*) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!resource) return false;
    if (!allowed(renderer, resource)) return false;
    erase_first(_data->resources, resource);
    // The count is not tested as in release_resource: whoever still holds the pointer must not use
    // it afterwards.
    resource->reset_ref();
    resource->release(renderer, nullptr);
    return true;
}

int ResourceMgr::kill_all_resources(Renderer* renderer, Thread*) {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    std::vector<Resource*> all;
    // The swap empties the list first, so a release that calls back finds nothing listed.
    all.swap(_data->resources);
    for (Resource* r : all) {
        r->reset_ref();
        r->release(renderer, nullptr);
    }
    return 1;
}

unsigned int ResourceMgr::get_num_resources() const {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    return static_cast<unsigned int>(_data->resources.size());
}

Resource* ResourceMgr::get_resource_by_index(unsigned int index) const {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    // Indices shift when an entry is erased, so an index holds only until the list next changes.
    // The pointer comes without a reference of its own.
    return index < _data->resources.size() ? _data->resources[index] : nullptr;
}

Resource* ResourceMgr::get_resource(int id) const {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    for (Resource* r : _data->resources)
        if (r->get_id() == id) return r;
    return nullptr;
}

Resource* ResourceMgr::get_resource(const char* name) const {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!name) return nullptr;
    // The match is exact and case-sensitive; of several resources with the same name, the one
    // listed earliest is found.
    for (Resource* r : _data->resources)
        if (strcmp(r->get_name(), name) == 0) return r;
    return nullptr;
}

bool ResourceMgr::has_resource(Resource* resource) const {
    std::lock_guard<std::recursive_mutex> guard(_data->lock);
    if (!resource) return false;
    // Compares addresses without looking inside the resource, so a stale pointer can be asked
    // about too.
    for (Resource* r : _data->resources)
        if (r == resource) return true;
    return false;
}

bool ResourceMgr::has_resource(int id) const {
    return get_resource(id) != nullptr;
}

} // namespace ksc
