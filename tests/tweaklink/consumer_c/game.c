/* A C game that links the installed library: it describes an object and polls a few frames
 * with no server to be found. */
#include <stdio.h>
#include <tweaklink/tweaklink_c.h>

static int32_t speed = 3;
static int lit = 1;

static void group(tl_group* g, void* user) {
  (void)user;
  tl_group_int(g, "Speed", &speed, 0, 10, 250);
  tl_group_bool(g, "Lit", &lit);
}

static void section(tl_section* s, void* user) { tl_section_group(s, "Motion", group, user); }
static void view(tl_view* v, void* user) { tl_view_section(v, "Main", 1, section, user); }

int main(void) {
  tl_options options = {0};
  options.port = 1; /* nobody listens there */
  options.direct = 1;
  options.no_thread = 1;
  tl_link* link = tl_link_new(&options);
  int object = tl_object_add(link, 0, "C object", view, 0);
  for (int frame = 0; frame < 10; ++frame) tl_link_poll(link);
  int ok = object > 0 && tl_link_status(link) != TL_CONNECTED;
  tl_link_free(link);
  printf("%s\n", ok ? "c game linked tweaklink" : "c game failed");
  return ok ? 0 : 1;
}
