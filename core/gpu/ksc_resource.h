// Shared resources (textures, GPU programs, GPU buffers, materials) and the base of their managers.
#pragma once

#include "base/ksc_node.h"

namespace ksc {

class Renderer;
class Thread;

class Resource : public Node {
public:
    Resource();
    ~Resource() override;

private:
    struct ResourceData;
    ResourceData* _resource_data;
};

// A manager holds one reference on each resource it lists. A user that lets go of a resource drops
// its own reference first and then calls release_resource, which destroys the resource only when the
// manager's reference is the last one.
// With a non-null renderer an operation acts only on resources that no renderer owns (renderer id 0
// or less) or that this renderer owns; a null renderer may act on any resource.
// The list is locked: windows on several threads may share a manager.
class ResourceMgr {
public:
    ResourceMgr();
    virtual ~ResourceMgr(); // forgets the list, leaves the resources alone
    ResourceMgr(const ResourceMgr&) = delete;
    ResourceMgr& operator=(const ResourceMgr&) = delete;

    virtual int start(Renderer* renderer);
    virtual int stop(Renderer* renderer);
    // The count left while others still hold the resource; 0 when it was destroyed or not allowed.
    virtual int release_resource(Renderer* renderer, Resource* resource, Thread* thread = nullptr);
    virtual int release_all_resources(Renderer* renderer, Thread* thread = nullptr);
    virtual bool kill_resource(Renderer* renderer, Resource* resource, Thread* thread = nullptr);
    virtual int kill_all_resources(Renderer* renderer, Thread* thread = nullptr);

    bool add_resource(Resource* resource);
    bool remove_resource(Renderer* renderer, Resource* resource);
    unsigned int get_num_resources() const;
    Resource* get_resource_by_index(unsigned int index) const;
    Resource* get_resource(int id) const;
    Resource* get_resource(const char* name) const;
    bool has_resource(Resource* resource) const;
    bool has_resource(int id) const;

private:
    struct ResourceMgrData;
    ResourceMgrData* _data;
};

} // namespace ksc
