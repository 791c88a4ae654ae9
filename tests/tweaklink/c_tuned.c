/* Every getter and setter form of the C interface. */
#include "tests/tweaklink/c_tuned.h"

#include <string.h>

/* Describes one view whose editors read and write a struct c_tuned, mostly through getter and
   setter callbacks. The game pointer given to c_tuned_start travels as user through view, section
   and group into the callbacks, so the same functions can serve several games. The kept group
   handle is the exception: it is shared by the whole file, null until group first runs and
   overwritten at each build. */
static tl_group* kept_group;

static int get_level(void* user) { return ((struct c_tuned*)user)->level; }
static void set_level(int v, void* user) { ((struct c_tuned*)user)->level = v; }
static int get_depth(void* user) { return ((struct c_tuned*)user)->depth; }
static void set_depth(int v, void* user) { ((struct c_tuned*)user)->depth = v; }
static int get_speed(void* user) { return ((struct c_tuned*)user)->speed; }
static void set_speed(int v, void* user) { ((struct c_tuned*)user)->speed = v; }
static float get_blend(void* user) { return ((struct c_tuned*)user)->blend; }
static void set_blend(float v, void* user) { ((struct c_tuned*)user)->blend = v; }
static double get_mass(void* user) { return ((struct c_tuned*)user)->mass; }
static void set_mass(double v, void* user) { ((struct c_tuned*)user)->mass = v; }
static int get_lit(void* user) { return ((struct c_tuned*)user)->lit; }
static void set_lit(int v, void* user) { ((struct c_tuned*)user)->lit = v; }
/* The length is spelled out because an array parameter is really a pointer: sizeof rgba would give
   the pointer's size, not 4. */
static void get_tint(uint8_t rgba[4], void* user) { memcpy(rgba, ((struct c_tuned*)user)->tint, 4); }
static void set_tint(const uint8_t rgba[4], void* user) { memcpy(((struct c_tuned*)user)->tint, rgba, 4); }
static int get_mode(void* user) { return ((struct c_tuned*)user)->mode; }
static void set_mode(int v, void* user) { ((struct c_tuned*)user)->mode = v; }
static uint32_t get_flags(void* user) { return ((struct c_tuned*)user)->flags; }
static void set_flags(uint32_t v, void* user) { ((struct c_tuned*)user)->flags = v; }
static const char* get_title(void* user) { return ((struct c_tuned*)user)->title; }
static void set_title(const char* text, void* user) {
  struct c_tuned* game = user;
  /* Copies at most 15 bytes. strncpy adds no terminator when the text fills them, so the next line
     sets the last byte. */
  strncpy(game->title, text, sizeof game->title - 1);
  game->title[sizeof game->title - 1] = 0;
}

static void on_status(tl_status status, const char* problem, void* user) {
  struct c_tuned* game = user;
  /* Counts every call, while the fields below keep only the latest one. */
  ++game->statuses;
  game->last_status = status;
  strncpy(game->last_problem, problem, sizeof game->last_problem - 1);
}

static void group(tl_group* g, void* user) {
  /* Static storage keeps these tables valid after group returns. The counts passed with them below
     (2, 3 and 2) must match their lengths. */
  static const tl_option modes[] = {{"Calm", 1}, {"Wild", 2}};
  static const char* const drives[] = {"Front", "Rear", "All"};
  static const tl_bit bits[] = {{"front", 1, 0}, {"back", 2, 0}};
  struct c_tuned* game = user;
  kept_group = g;
  tl_group_byte_fn(g, "Level", get_level, set_level, user, 0, 255, 200);
  tl_group_short_fn(g, "Depth", get_depth, set_depth, user, -100, 100, 200);
  tl_group_int_fn(g, "Speed", get_speed, set_speed, user, 0, 10, 200);
  tl_group_float_fn(g, "Blend", get_blend, set_blend, user, 0.0f, 1.0f, 200);
  tl_group_double_fn(g, "Mass", get_mass, set_mass, user, 0.0, 1e6, 200);
  tl_group_double(g, "Drag", &game->drag, 0.0, 1.0, 200);
  tl_group_bool_fn(g, "Lit", get_lit, set_lit, user);
  tl_group_bool(g, "Shown", &game->shown);
  tl_group_colour_fn(g, "Tint", get_tint, set_tint, user);
  tl_group_options_fn(g, "Mode", get_mode, set_mode, user, modes, 2, 200);
  /* Drive holds an index into drives, 0 to 2, whereas Mode holds the value paired with the name,
     so "Wild" is 2. */
  tl_group_enum(g, "Drive", &game->drive, drives, 3, 200);
  tl_group_bits_fn(g, "Flags", get_flags, set_flags, user, bits, 2, 100);
  /* title[16] has room for 15 characters and the terminator, the same limit at which set_title
     cuts. */
  tl_group_text_fn(g, "Title", get_title, set_title, user, 15);
  tl_group_int_viewer_fn(g, "Speed shown", get_speed, user);
  tl_group_float_viewer_fn(g, "Blend shown", get_blend, user);
}

static void section(tl_section* s, void* user) { tl_section_group(s, "All", group, user); }
static void view(tl_view* v, void* user) { tl_view_section(v, "Main", 1, section, user); }

tl_link* c_tuned_start(struct c_tuned* game, int port) {
  tl_options options = {0};
  options.port = port;
  options.direct = 1;
  options.no_thread = 1;
  tl_link* link = tl_link_new(&options);
  /* The link keeps calling back with game, so the struct must outlive it. */
  tl_link_on_status(link, on_status, game);
  tl_object_add(link, 0, "Tuned", view, game);
  return link;
}

/* Needs an earlier build: until group has run, the handle passed here is null. */
tl_element* c_tuned_use_kept_handle(void) { return tl_group_label(kept_group, "Late"); }
