/* A C game whose variables are all reached through getters and setters, for the C tests
 * of presets, kept handles and the status callback. */
#ifndef TWEAKLINK_TEST_C_TUNED_H
#define TWEAKLINK_TEST_C_TUNED_H

#include <stdint.h>

#include "tweaklink/tweaklink_c.h"

#ifdef __cplusplus
extern "C" {
#endif

struct c_tuned {
  int level;   /* byte */
  int depth;   /* short */
  int speed;   /* int */
  float blend; /* float */
  double mass; /* double, through a getter */
  double drag; /* double, by pointer */
  int lit;     /* bool, through a getter */
  int shown;   /* bool, by pointer */
  uint8_t tint[4];
  int mode;  /* options */
  int drive; /* an enumeration: 0 .. 2 */
  uint32_t flags;
  char title[16];
  int statuses;
  tl_status last_status;
  char last_problem[128];
};

/* A link with no thread to `port` on this machine, and the object "Tuned". */
tl_link* c_tuned_start(struct c_tuned* game, int port);
/* Describes an element through the group handle kept from the last build: NULL, since that
 * build has returned. */
tl_element* c_tuned_use_kept_handle(void);

#ifdef __cplusplus
}
#endif

#endif
