// A node editor drawn through the immediate-mode UI. Callers submit, every frame and inside an
// editor scope, their nodes (a title bar and input and output pins, each around their own widgets)
// and the links between pins, all named by ids of their choice; the editor keeps node positions,
// the selection and the styles, takes the mouse (drag a node, drag from pin to pin to ask for a
// link, drag on the background to select with a box, the middle button to pan) and answers what
// happened after the scope ends. Calls out of order or without a context are ignored.
#pragma once

struct ImVec2;

namespace kne {

enum PinShape {
    PinShape_Circle,
    PinShape_CircleFilled,
    PinShape_Triangle,
    PinShape_TriangleFilled,
    PinShape_Quad,
    PinShape_QuadFilled,
};

enum MiniMapLocation {
    MiniMapLocation_BottomLeft,
    MiniMapLocation_BottomRight,
    MiniMapLocation_TopLeft,
    MiniMapLocation_TopRight,
};

enum ColorStyle {
    Col_NodeBackground,
    Col_NodeBackgroundHovered,
    Col_NodeBackgroundSelected,
    Col_NodeOutline,
    Col_TitleBar,
    Col_TitleBarHovered,
    Col_TitleBarSelected,
    Col_Link,
    Col_LinkHovered,
    Col_LinkSelected,
    Col_Pin,
    Col_PinHovered,
    Col_BoxSelector,
    Col_BoxSelectorOutline,
    Col_GridBackground,
    Col_GridLine,
    Col_MiniMapBackground,
    Col_MiniMapOutline,
    Col_MiniMapNode,
    Col_MiniMapViewport,
    Col_Count
};

enum StyleVar {
    StyleVar_GridSpacing,
    StyleVar_NodeCornerRounding,
    StyleVar_NodePaddingX,
    StyleVar_NodePaddingY,
    StyleVar_NodeBorderThickness,
    StyleVar_LinkThickness,
    StyleVar_PinRadius,
    StyleVar_PinHoverRadius,
    StyleVar_Count
};

struct Context;
Context* CreateContext();
void DestroyContext(Context* context); // the current one becomes null when it is destroyed
void SetCurrentContext(Context* context);
Context* GetCurrentContext();

// Each begin answers whether it began its scope (false when called out of order).
bool BeginNodeEditor();
void EndNodeEditor();
bool BeginNode(int id);
void EndNode();
bool BeginNodeTitleBar();
void EndNodeTitleBar();
bool BeginInputAttribute(int id, int shape = PinShape_CircleFilled);
void EndInputAttribute();
bool BeginOutputAttribute(int id, int shape = PinShape_CircleFilled);
void EndOutputAttribute();
void Link(int id, int start_pin, int end_pin);
void SetNodeDraggable(int id, bool draggable);
// Shown in a corner of the editor at the end of the scope; the callback gets the hovered node's id.
void MiniMap(float size_fraction, int location, void (*hover_callback)(int, void*), void* user_data);

// Answers about the last ended scope.
bool IsEditorHovered();
bool IsNodeHovered(int* id);
bool IsLinkHovered(int* id);
bool IsPinHovered(int* id);
int NumSelectedNodes();
int NumSelectedLinks();
void GetSelectedNodes(int* ids); // room for NumSelectedNodes ids
void GetSelectedLinks(int* ids);
bool IsLinkStarted(int* start_pin);
bool IsLinkDropped(int* start_pin, bool including_detached);
// The start pin is the output pin, whichever end the drag began at.
bool IsLinkCreated(int* start_pin, int* end_pin, bool* from_snap);
bool IsLinkCreated(int* start_node, int* start_pin, int* end_node, int* end_pin, bool* from_snap);
bool IsLinkDestroyed(int* link); // a link dragged off its input pin with Ctrl held

void PushColorStyle(int item, unsigned int color);
void PopColorStyle();
void PushStyleVar(int item, float value);
void PopStyleVar(int count = 1);

void SelectNode(int id);
void ClearNodeSelection(int id);
void ClearNodeSelection();
bool IsNodeSelected(int id);
void SelectLink(int id);
void ClearLinkSelection(int id);
void ClearLinkSelection();
bool IsLinkSelected(int id);

// Positions of a node's top-left corner: on the screen, in the editor (from its top-left corner)
// and on the grid (the editor's, moved by the panning).
void SetNodeScreenSpacePos(int id, const ImVec2& position);
void SetNodeEditorSpacePos(int id, const ImVec2& position);
void SetNodeGridSpacePos(int id, const ImVec2& position);
ImVec2 GetNodeScreenSpacePos(int id);
ImVec2 GetNodeEditorSpacePos(int id);
ImVec2 GetNodeGridSpacePos(int id);

// Where a pin was drawn in the last scope; false for a pin that was not.
bool GetPinScreenPos(int id, ImVec2* position);

} // namespace kne
