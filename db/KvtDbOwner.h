// What an attribute table asks of the layer that owns it: element counts and
// live tests for its rows, the members of a union, element time stamps and
// change tracking. The layer implements this interface and hands itself to
// KvtDb::SetLayer; a free table has no owner.
#pragma once

#include <cstdint>
#include <vector>

class KvtBase;
class KvtDb;

class KvtDbOwner {
public:
  virtual ~KvtDbOwner() = default;

  // The layer as a document: its ID, project and access rights.
  virtual KvtBase* GetOwnerDocument() = 0;
  // Number of elements of the kind (1 arc, 2 node, 3 polygon, 4 point, 5 mesh
  // cell), deleted ones included.
  virtual int GetElementCount(int kind) = 0;
  // 1 when the element of the kind exists and is not deleted (option 1: the
  // test that table rows use).
  virtual int IsLive(int kind, int element, int option) = 0;
  // Appends the live elements of the kind in ascending order; their count.
  virtual int ListLiveElements(int kind, std::vector<int>& elements) = 0;
  // The live members of the union of the kind that holds the element, in
  // `members`; their count, 0 when the element belongs to no union.
  virtual int GetUnionMembers(int kind, int element, std::vector<int>& members) = 0;
  // Stamps the element's modification time (time 0: now).
  virtual void SetTime(int kind, int element, int64_t time) = 0;
  // 1 when either change-tracking mode of the layer is on.
  virtual int IsTrackingChanges() = 0;
  // The layer's table of the kind, null when it has none.
  virtual KvtDb* GetDb(int kind) = 0;
  // 1 while the layer keeps its element changes for a merge-update or tracks
  // time stamps (a table sort is then refused unless asked for).
  virtual int IsChangeTracking() { return 0; }
  // 1 while the layer saves by merging into a shared file or tracks changes.
  virtual int IsSharedOwner() { return 0; }
  // Puts the elements of the kind at IDs first .. last into the order
  // (entry i: the old ID of the element that takes ID first + i), the
  // kind's table moving with them. 1 done, 0 refused.
  virtual int ReorderElements(int kind, int first, int last, const int* order) {
    (void)kind, (void)first, (void)last, (void)order;
    return 0;
  }
  // Empties the undo history of the layer's project.
  virtual void ResetProjectUndo() {}
  // The value of an element system variable of the calculation language
  // (its code: position, length, links, angles, frame) for the element of
  // the kind; 0 when the owner does not answer that code (it then reads 0).
  virtual int GetElementVariable(int kind, int element, int code, double* value) {
    (void)kind, (void)element, (void)code, (void)value;
    return 0;
  }
  // The value of an element function of the calculation language (code 150:
  // a vertex coordinate of an arc, args[0] the axis, args[1] the vertex) for
  // the element of the kind; 0 when the owner does not answer it.
  virtual int GetElementFunction(int kind, int element, int code, const double* args, double* value) {
    (void)kind, (void)element, (void)code, (void)args, (void)value;
    return 0;
  }
  // The element whose record a link function of the calculation language
  // reads for the element of the kind: code 151 the arc's start node, 152
  // its end node, 73 its right polygon, 74 its left polygon, 153 the node's
  // first arriving (arriving != 0) or leaving arc. Its ID with its kind in
  // *linkedKind; 0 when there is none.
  virtual int GetLinkedElement(int kind, int element, int code, int arriving, int* linkedKind) {
    (void)kind, (void)element, (void)code, (void)arriving, (void)linkedKind;
    return 0;
  }
};
