/* The C interface from a C file. */
#include <tweaklink/tweaklink_c.h>

/* Describes one object through nested callbacks, polls its link once and returns 1 or 0. */
static int32_t speed = 3;

static void group(tl_group* g, void* user) {
  (void)user;
  tl_group_int(g, "Speed", &speed, 0, 10, 250);
}

static void section(tl_section* s, void* user) { tl_section_group(s, "Motion", group, user); }

static void view(tl_view* v, void* user) { tl_view_section(v, "Main", 1, section, user); }

int c_side(int port) {
  tl_options options = {0};
  options.port = port;
  options.direct = 1;
  tl_link* link = tl_link_new(&options);
  int object = tl_object_add(link, 0, "C object", view, 0);
  tl_link_poll(link);
  /* Being unconnected counts as success: the caller passes a port where nobody listens. */
  int ok = object > 0 && tl_link_status(link) != TL_CONNECTED;
  tl_link_free(link);
  return ok;
}
