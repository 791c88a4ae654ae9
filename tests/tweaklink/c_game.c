/* Every element through the C interface: the first group is edited by the test, the second
 * only described. */
#include "tests/tweaklink/c_game.h"

#include <stdio.h>
#include <string.h>

/* Describes a caller-owned c_game to the link through nested callbacks: view leads to
   main_section, which leads to the two groups, with the same game pointer handed down as user
   data. The editors work on the struct's own fields, while count, rebuild and edited leave a
   record there that a test can read back. The struct must therefore outlive the link. */
static void count(void* counter) { ++*(int*)counter; }

static void rebuild(tl_call* call, void* user) {
  ++((struct c_game*)user)->rebuilds;
  tl_call_regenerate(call);
}

static int get_counter(void* user) { return ((struct c_game*)user)->counter; }
static void set_counter(int value, void* user) { ((struct c_game*)user)->counter = value; }

/* Keeps just the latest edit, such as "Burst pressed" for a button; snprintf cuts a longer line to
   63 characters and its terminator. */
static void edited(const char* name, const char* text, int pressed, void* user) {
  struct c_game* game = user;
  if (pressed) snprintf(game->last_edit, sizeof game->last_edit, "%s pressed", name);
  else snprintf(game->last_edit, sizeof game->last_edit, "%s = %s", name, text);
}

static void first_group(tl_group* g, void* user) {
  struct c_game* game = user;
  tl_element_after_change(tl_group_int(g, "Speed", &game->speed, 0, 10, 250), count, &game->speed_changes);
  tl_group_text(g, "Title", game->title, sizeof game->title);
  tl_group_button(g, "Burst", count, &game->bursts, 150);
  tl_group_waiting_button(g, "Rebuild", rebuild, game, 150);
  tl_group_after_change(g, count, &game->group_changes);
}

static void second_group(tl_group* g, void* user) {
  struct c_game* game = user;
  /* The counts passed with these tables below, 2 and 3, must match their lengths. */
  static const tl_option modes[] = {{"Off", 0}, {"On", 1}};
  static const tl_bit flags[] = {{"a", 1, 0}, {"b", 2, 1}, {"c", 4, 1}};
  tl_group_float(g, "Blend", &game->blend, 0.0f, 1.0f, 250);
  tl_group_byte(g, "Level", &game->level, 0, 9, 250);
  tl_group_short(g, "Depth", &game->depth, -9, 9, 250);
  /* Reached through functions instead of a pointer, so game is passed along as their user data. */
  tl_group_int_fn(g, "Counter", get_counter, set_counter, game, 0, 100, 250);
  tl_group_colour(g, "Tint", game->tint);
  tl_group_options(g, "Mode", &game->mode, modes, 2, 250);
  tl_group_bits(g, "Flags", &game->flags, flags, 3, 120);
  tl_group_int_viewer(g, "Frames", &game->frames);
  tl_group_float_viewer(g, "Frame ms", &game->frame_ms);
  tl_group_label(g, "Only described");
}

static void main_section(tl_section* s, void* user) {
  tl_section_group(s, "Main", first_group, user);
  tl_section_group(s, "More", second_group, user);
}

static void view(tl_view* v, void* user) { tl_view_section(v, "C", 1, main_section, user); }

tl_link* c_game_start(struct c_game* game, int port) {
  tl_options options;
  /* Options not set below must read as zero, not as leftover stack bytes. */
  memset(&options, 0, sizeof options);
  options.port = port;
  options.direct = 1;
  tl_link* link = tl_link_new(&options);
  tl_link_on_edit(link, edited, game);
  tl_object_add(link, 0, "C game", view, game);
  return link;
}
