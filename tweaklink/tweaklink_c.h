/* tweaklink for C: the same library behind plain functions and callbacks with a user
 * pointer. Handles passed to build callbacks are valid while that callback runs, on its
 * thread; a call handle while its button's function or answer function runs. A handle used
 * after that is caught: the call does nothing (returns NULL or 0) and says so on stderr. See
 * tweaklink.h for what each operation does, the threads of each mode and the environment
 * variables that name the server.
 *
 * A C program links the C++ runtime with it: the CMake package and tweaklink.pc bring it
 * (for a link of your own: -ltweaklink -lstdc++ -lm -pthread with GCC). */
#ifndef TWEAKLINK_C_H
#define TWEAKLINK_C_H

#include <stddef.h>
#include <stdint.h>

/* On Windows the DLL exports these functions alone; a game that links the DLL may define
 * TWEAKLINK_DLL for direct imports. */
#if defined(_WIN32) && defined(TWEAKLINK_BUILDING_DLL)
#define TL_API __declspec(dllexport)
#elif defined(_WIN32) && defined(TWEAKLINK_DLL)
#define TL_API __declspec(dllimport)
#else
#define TL_API
#endif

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

/* Without the link's thread: writes the numeric address of `host` (at most size - 1 bytes and
 * a zero) and returns 1, or returns 0 when there is none. */
typedef int (*tl_lookup_fn)(const char* host, char* address, size_t size, void* user);

typedef struct tl_options {
  const char* host;      /* NULL: 127.0.0.1 */
  int port;              /* 0: 1369 */
  int direct;            /* 0: listed as a client application; 1: editor connection at once */
  const char* app_name;  /* NULL: the program's name */
  const char* list_name; /* NULL: the program's name */
  int no_thread;         /* 1: no thread at all, tl_link_poll connects and reads */
  tl_lookup_fn lookup;   /* with no_thread: the game's name lookup; NULL: the system's (may block) */
  void* lookup_user;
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
typedef double (*tl_get_double_fn)(void* user);
typedef void (*tl_set_double_fn)(double value, void* user);
typedef uint32_t (*tl_get_bits_fn)(void* user);
typedef void (*tl_set_bits_fn)(uint32_t value, void* user);
typedef void (*tl_get_colour_fn)(uint8_t rgba[4], void* user);
typedef void (*tl_set_colour_fn)(const uint8_t rgba[4], void* user);
/* The text stays the game's; it is copied before the next call into the library. */
typedef const char* (*tl_get_text_fn)(void* user);
typedef void (*tl_set_text_fn)(const char* text, void* user);
/* problem: why the last connection ended or could not be made; "" once connected. */
typedef void (*tl_status_fn)(tl_status status, const char* problem, void* user);

/* options may be NULL for the defaults. */
TL_API tl_link* tl_link_new(const tl_options* options);
TL_API void tl_link_free(tl_link* link);
TL_API void tl_link_poll(tl_link* link);
TL_API tl_status tl_link_status(const tl_link* link);
TL_API int tl_link_editor_open(const tl_link* link);
TL_API void tl_link_on_edit(tl_link* link, tl_edit_fn observer, void* user);
/* Copies the oldest error line not yet taken (cut to size - 1 bytes); 0 when there is none. */
TL_API int tl_link_next_error(tl_link* link, char* buffer, size_t size);
/* Runs inside tl_link_poll each time the status changed. */
TL_API void tl_link_on_status(tl_link* link, tl_status_fn observer, void* user);
/* Copies why the last connection ended (cut to size - 1 bytes); its full length. */
TL_API size_t tl_link_connection_problem(const tl_link* link, char* buffer, size_t size);
/* Presets (see Link::loadPreset and Link::savePreset): 1 on success, 0 with an error line. */
TL_API int tl_link_load_preset(tl_link* link, const char* path);
TL_API int tl_link_save_preset(tl_link* link, const char* path);
TL_API int tl_object_load_preset(tl_link* link, int object, const char* path);
TL_API int tl_object_save_preset(tl_link* link, int object, const char* path);

/* Returns the object's id, or 0 when it could not be added. parent 0: a top-level object. */
TL_API int tl_object_add(tl_link* link, int parent, const char* name, tl_view_fn build, void* user);
TL_API void tl_object_remove(tl_link* link, int object);

TL_API void tl_view_section(tl_view* view, const char* name, int open, tl_section_fn build, void* user);
TL_API void tl_view_deferred_section(tl_view* view, const char* name, int open, tl_groups_fn build, void* user);
TL_API void tl_section_section(tl_section* section, const char* name, int open, tl_section_fn build, void* user);
TL_API void tl_section_deferred_section(tl_section* section, const char* name, int open, tl_groups_fn build,
                                        void* user);
TL_API void tl_section_group(tl_section* section, const char* name, tl_group_fn build, void* user);
TL_API void tl_groups_group(tl_groups* groups, const char* name, tl_group_fn build, void* user);

TL_API tl_element* tl_group_byte(tl_group* group, const char* name, uint8_t* variable, int minimum, int maximum,
                                 int width);
TL_API tl_element* tl_group_byte_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                                    int minimum, int maximum, int width);
TL_API tl_element* tl_group_short(tl_group* group, const char* name, int16_t* variable, int minimum, int maximum,
                                  int width);
TL_API tl_element* tl_group_short_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set,
                                     void* user, int minimum, int maximum, int width);
TL_API tl_element* tl_group_int(tl_group* group, const char* name, int32_t* variable, int minimum, int maximum,
                                int width);
TL_API tl_element* tl_group_int_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set, void* user,
                                   int minimum, int maximum, int width);
TL_API tl_element* tl_group_float(tl_group* group, const char* name, float* variable, float minimum, float maximum,
                                  int width);
TL_API tl_element* tl_group_float_fn(tl_group* group, const char* name, tl_get_float_fn get, tl_set_float_fn set,
                                     void* user, float minimum, float maximum, int width);
/* A float on the wire, held to the range and to what a float holds; the double keeps its full
 * value until the editor sends a new one. */
TL_API tl_element* tl_group_double(tl_group* group, const char* name, double* variable, double minimum, double maximum,
                                   int width);
TL_API tl_element* tl_group_double_fn(tl_group* group, const char* name, tl_get_double_fn get, tl_set_double_fn set,
                                      void* user, double minimum, double maximum, int width);
/* A check box (a bit group of one entry on the wire): the variable is 1 or 0. */
TL_API tl_element* tl_group_bool(tl_group* group, const char* name, int* variable);
TL_API tl_element* tl_group_bool_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set,
                                    void* user);
/* Four bytes: red, green, blue, alpha. */
TL_API tl_element* tl_group_colour(tl_group* group, const char* name, uint8_t* rgba);
TL_API tl_element* tl_group_colour_fn(tl_group* group, const char* name, tl_get_colour_fn get, tl_set_colour_fn set,
                                      void* user);
TL_API tl_element* tl_group_options(tl_group* group, const char* name, int* variable, const tl_option* options,
                                    int count, int width);
TL_API tl_element* tl_group_options_fn(tl_group* group, const char* name, tl_get_int_fn get, tl_set_int_fn set,
                                       void* user, const tl_option* options, int count, int width);
/* An enumeration whose values are 0 .. count - 1, named names[value]. */
TL_API tl_element* tl_group_enum(tl_group* group, const char* name, int* variable, const char* const* names, int count,
                                 int width);
TL_API tl_element* tl_group_bits(tl_group* group, const char* name, uint32_t* variable, const tl_bit* bits, int count,
                                 int column_width);
TL_API tl_element* tl_group_bits_fn(tl_group* group, const char* name, tl_get_bits_fn get, tl_set_bits_fn set,
                                    void* user, const tl_bit* bits, int count, int column_width);
/* A zero-terminated text in the game's buffer of `capacity` bytes: at most capacity - 1 bytes. */
TL_API tl_element* tl_group_text(tl_group* group, const char* name, char* buffer, int capacity);
TL_API tl_element* tl_group_text_fn(tl_group* group, const char* name, tl_get_text_fn get, tl_set_text_fn set,
                                    void* user, int max_length);
TL_API tl_element* tl_group_button(tl_group* group, const char* name, tl_fn pressed, void* user, int width);
TL_API tl_element* tl_group_waiting_button(tl_group* group, const char* name, tl_call_fn pressed, void* user,
                                           int width);
TL_API tl_element* tl_group_int_viewer(tl_group* group, const char* name, const int32_t* variable);
TL_API tl_element* tl_group_int_viewer_fn(tl_group* group, const char* name, tl_get_int_fn get, void* user);
TL_API tl_element* tl_group_float_viewer(tl_group* group, const char* name, const float* variable);
TL_API tl_element* tl_group_float_viewer_fn(tl_group* group, const char* name, tl_get_float_fn get, void* user);
TL_API tl_element* tl_group_label(tl_group* group, const char* name);
TL_API void tl_element_after_change(tl_element* element, tl_fn callback, void* user);
TL_API void tl_group_after_change(tl_group* group, tl_fn callback, void* user);

TL_API void tl_call_refresh(tl_call* call);
TL_API void tl_call_regenerate(tl_call* call);
TL_API void tl_call_ask_open_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user);
TL_API void tl_call_ask_save_file(tl_call* call, const char* prompt, tl_answer_fn then, void* user);

/* Blocks at most timeout_ms without progress per operation. NULL on failure, with the reason
 * in `error` (may be NULL). */
TL_API tl_file* tl_file_open(const char* host, int port, const char* path, int write, int timeout_ms, char* error,
                             size_t error_size);
TL_API long long tl_file_length(const tl_file* file);
TL_API long long tl_file_position(const tl_file* file);
TL_API size_t tl_file_read(tl_file* file, void* into, size_t count);
TL_API int tl_file_write(tl_file* file, const void* from, size_t count);
TL_API int tl_file_seek(tl_file* file, long long position);
TL_API const char* tl_file_error(const tl_file* file);
/* Ends the transfer and frees the handle; 1 when the server confirmed it. */
TL_API int tl_file_close(tl_file* file);

#ifdef __cplusplus
}
#endif

#endif
