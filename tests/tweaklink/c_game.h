/* A game written in C against the C interface, for the C interface's test. */
#ifndef TWEAKLINK_TEST_C_GAME_H
#define TWEAKLINK_TEST_C_GAME_H

#include <stdint.h>

#include "tweaklink/tweaklink_c.h"

#ifdef __cplusplus
extern "C" {
#endif

struct c_game {
  int32_t speed;
  char title[16];
  int bursts;
  int rebuilds;
  int speed_changes;
  int group_changes;
  char last_edit[64];
  /* Described in a second group, never edited. */
  float blend;
  uint8_t level;
  int16_t depth;
  uint8_t tint[4];
  int mode;
  uint32_t flags;
  int32_t frames;
  float frame_ms;
  int counter;
};

/* The game's link, connected at once to the server on `port`, with the object "C game". */
tl_link* c_game_start(struct c_game* game, int port);

#ifdef __cplusplus
}
#endif

#endif
