/* tweaklink for C: the same library behind plain functions and callbacks with a user
 * pointer. Handles passed to build callbacks are valid while that callback runs; a call
 * handle while its button's function or answer function runs. See tweaklink.h for what
 * each operation does. */
#ifndef TWEAKLINK_C_H
#define TWEAKLINK_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tl_link tl_link;
typedef struct tl_view tl_view;
typedef struct tl_section tl_section;
typedef struct tl_groups tl_groups;
typedef struct tl_group tl_group;
typedef struct tl_element tl_element;
typedef struct tl_call tl_call;
typedef struct tl_file tl_file;

typedef enum tl_status { TL_DISCONNECTED = 0, TL_CONNECTING = 1, TL_CONNECTED = 2 } tl_status;

typedef struct tl_options {
  const char* host;      /* NULL: 127.0.0.1 */
  int port;              /* 0: 1369 */
  int direct;            /* 0: listed as a client application; 1: editor connection at once */
  const char* app_name;  /* NULL: "game" */
  const char* list_name; /* NULL: "objects" */
} tl_options;

typedef struct tl_option {
  const char* name;
  int value;
} tl_option;

typedef struct tl_bit {
  const char* name;
  uint32_t mask;
  int exclusion_group;
} tl_bit;

typedef void (*tl_fn)(void* user);
typedef void (*tl_view_fn)(tl_view* view, void* user);
typedef void (*tl_section_fn)(tl_section* section, void* user);
typedef void (*tl_groups_fn)(tl_groups* groups, void* user);
typedef void (*tl_group_fn)(tl_group* group, void* user);
typedef void (*tl_call_fn)(tl_call* call, void* user);
/* path: the chosen file, or NULL when the user cancelled. */
typedef void (*tl_answer_fn)(tl_call* call, const char* path, void* user);
typedef void (*tl_edit_fn)(const char* name, const char* text, int pressed, void* user);
typedef int (*tl_get_int_fn)(void* user);
typedef void (*tl_set_int_fn)(int value, void* user);
typedef float (*tl_get_float_fn)(void* user);
typedef void (*tl_set_float_fn)(float value, void* user);

/* options may be NULL for the defaults. */
tl_link* tl_link_new(const tl_options* options);
void tl_link_free(tl_link* link);
void tl_link_poll(tl_link* link);
tl_status tl_link_status(const tl_link* link);
int tl_link_editor_open(const tl_link* link);
void tl_link_on_edit(tl_link* link, tl_edit_fn observer, void* user);
/* Copies the oldest error line not yet taken (cut to size - 1 bytes); 0 when there is none. */
int tl_link_next_error(tl_link* link, char* buffer, size_t size);

/* Returns the object's id, or 0 when it could not be added. parent 0: a top-level object. */
int tl_object_add(tl_link* link, int parent, const char* name, tl_view_fn build, void* user);
void tl_object_remove(tl_link* link, int object);

void tl_view_section(tl_view* view, const char* name, int open, tl_section_fn build, void* user);
void tl_view_deferred_section(tl_view* view, const char* name, int open, tl_groups_fn build, void* user);
void tl_section_section(tl_section* section, const char* name, int open, tl_section_fn build, void* user);
void tl_section_deferred_section(tl_section* section, const char* name, int open, tl_groups_fn build, void* user);
void tl_section_group(tl_section* section, const char* name, tl_group_fn build, void* user);
void tl_groups_group(tl_groups* groups, const char* name, tl_group_fn build, void* user);

tl_element* tl_group_byte(tl_group* group, const char* name, uint8_t* variable, int minimum, int maximum, int width);
tl_element* tl_group_short(tl_group* group, const char* name, int16_t* variable, int minimum, int maximum, int width);
tl_element* tl_group_int(tl_group* group, const char* name, int32_t* variable, int minimum, int maximum, int width);
tl_element* tl_group_int_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                            int minimum, int maximum, int width);
tl_element* tl_group_float(tl_group* group, const char* name, float* variable, float minimum, float maximum, int width);
tl_element* tl_group_float_fn(tl_group* group, const char* name, tl_get_float_fn get, tl_set_float_fn set, void* user,
                              float minimum, float maximum, int width);
/* Four bytes: red, green, blue, alpha. */
tl_element* tl_group_colour(tl_group* group, const char* name, uint8_t* rgba);
tl_element* tl_group_options(tl_group* group, const char* name, int* variable, const tl_option* options, int count,
                             int width);
tl_element* tl_group_bits(tl_group* group, const char* name, uint32_t* variable, const tl_bit* bits, int count,
                          int column_width);
/* A zero-terminated text in the game's buffer of `capacity` bytes: at most capacity - 1 bytes. */
tl_element* tl_group_text(tl_group* group, const char* name, char* buffer, int capacity);
tl_element* tl_group_button(tl_group* group, const char* name, tl_fn pressed, void* user, int width);
tl_element* tl_group_waiting_button(tl_group* group, const char* name, tl_call_fn pressed, void* user, int width);
tl_element* tl_group_int_viewer(tl_group* group, const char* name, const int32_t* variable);
tl_element* tl_group_float_viewer(tl_group* group, const char* name, const float* variable);
tl_element* tl_group_label(tl_group* group, const char* name);
void tl_element_after_change(tl_element* element, tl_fn callback, void* user);
void tl_group_after_change(tl_group* group, tl_fn callback, void* user);

void tl_call_refresh(tl_call* call);
void tl_call_regenerate(tl_call* call);
void tl_call_ask_open_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user);
void tl_call_ask_save_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user);

/* Blocks at most timeout_ms without progress per operation. NULL on failure, with the reason
 * in `error` (may be NULL). */
tl_file* tl_file_open(const char* host, int port, const char* path, int write, int timeout_ms, char* error,
                      size_t error_size);
long long tl_file_length(const tl_file* file);
long long tl_file_position(const tl_file* file);
size_t tl_file_read(tl_file* file, void* into, size_t count);
int tl_file_write(tl_file* file, const void* from, size_t count);
int tl_file_seek(tl_file* file, long long position);
const char* tl_file_error(const tl_file* file);
/* Ends the transfer and frees the handle; 1 when the server confirmed it. */
int tl_file_close(tl_file* file);

#ifdef __cplusplus
}
#endif

#endif
