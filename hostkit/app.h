// Application objects: the classes the host creates on its own and drives.
#pragma once

#include <cstddef>

#include "hostkit/node.h"

// Every application registers itself while it is constructed, so the host can tell an
// application from any other object a plug-in's table makes, without type information
// across libraries.
class BaseApp : public Node {
 public:
  BaseApp();
  virtual ~BaseApp();

  // Called once by the host after creation, with the host's argument text.
  virtual void InitApp(char* arguments);
  // Called by the host at least 30 times a second.
  virtual void appUpdate();
  // A key pressed in one of the application's windows that no window handled.
  virtual void keyDown(int key);
  virtual void softReset();
  // Selects heap `index` of gsys for what the application allocates next (negative: none).
  virtual void useHeap(int index);
  // A command line typed for the application; true when it was understood.
  virtual bool procCmd(char* command);

  // The live applications, in creation order.
  static int count();
  static BaseApp* at(int index);
};
