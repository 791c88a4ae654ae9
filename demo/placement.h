// Where the game's window opens: beside the tweak server's windows, whose places are fixed
// (its main window with the client list, and the node lists and views below it), so the
// client list the user clicks stays in sight.
#pragma once

namespace demo {

struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
};

// The server's main window and the band its editor windows open in, in the screen's
// coordinates for a work area starting at `area`'s corner.
Box serverWindow();
Box editorBand(const Box& area);

// The largest window of the game's shape (`wanted`, never larger) that fits in the work area
// `area` without covering the server's windows, `frame` pixels of window frame around it on
// every side and `caption` above it. Its place is that of the client area.
Box placeGameWindow(const Box& area, const Box& wanted, int frame, int caption);

bool overlaps(const Box& a, const Box& b);

}  // namespace demo
