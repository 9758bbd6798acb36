/*
 * TWAddOn.h - the binary interface between the host and add-on module
 * libraries. Plain C, shared by the host side and by both SDK generations.
 *
 * An add-on library is a shared library with the extension "twm" or "twp".
 * It exports either
 *   - SDK 1: main(host callback) -> TWPluginStruct*   (one DSP part), or
 *   - SDK 2: getModuleProperties(index, record) and
 *            makeModule(index, part, host callback, host handle)
 *     (any number of modules, each with a DSP part and optionally a GUI part).
 *
 * Every part is a small C structure owned by the library. The host talks to
 * it through the structure's dispatcher (opcodes DSP_*, GUI_*), calls its
 * processing functions on the audio thread, and answers its requests through
 * the host callback it handed over (opcodes HOST_*, GUIHOST_*). The first
 * argument of a dispatcher or host-callback call is always the part's own
 * structure, in both directions.
 *
 * Layout rules. The field order, magics, opcode numbers, event and data type
 * numbers and version numbers are fixed. In a 32-bit build every field is
 * four bytes wide and the structures have their historical sizes (checked
 * below). In a 64-bit build every field that carries a pointer is
 * pointer-sized: structure pointers, functions, texts, the dispatcher's
 * index, value and result, TwEvent's second integer argument (an SDK 1 text
 * pin passes its text there) and its pointer argument. Offsets of both
 * builds are pinned by static assertions.
 *
 * Threads: DSP parts run on the audio thread, GUI parts on the GUI thread;
 * the registration calls (getModuleProperties, DSP_GET_*) run on whatever
 * thread reads the project.
 */
#ifndef TW_SDK_TWADDON_H
#define TW_SDK_TWADDON_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#define TW_STATIC_ASSERT(cond, text) static_assert(cond, text)
#else
#define TW_STATIC_ASSERT(cond, text) _Static_assert(cond, text)
#endif

/* ---- Magics and versions ---------------------------------------------- */

/* Four-character constants, first character in the most significant byte:
 * 'TWP{' is stored as the bytes 7B 50 57 54, 'TWPM' as 4D 50 57 54. */
#define TW_DSP_MAGIC ((int32_t)0x5457507B) /* 'TWP{' */
#define TW_GUI_MAGIC ((int32_t)0x5457504D) /* 'TWPM' */

#define TW_SDK_VERSION 2100
#define TW_STRUCT_VERSION 1
#define TW_HOST_VERSION 95750

/* Size of the name and unique-id buffers of DSP_GET_NAME / DSP_GET_UNIQUE_ID,
 * terminator included. */
#define TW_NAME_BUFFER_SIZE 100

/* Part types of makeModule. */
#define TW_PART_DSP 1
#define TW_PART_GUI 2

/* ---- Pin data types, flags and states --------------------------------- */

enum {
  TWDT_ENUM = 0, /* variable: int16 index into the list text */
  TWDT_TEXT = 1, /* variable: char* */
  TWDT_MIDI = 2,
  TWDT_DOUBLE = 3,
  TWDT_BOOL = 4,  /* variable: one byte */
  TWDT_AUDIO = 5, /* variable: float* to the pin's buffer; volts / 10 */
  TWDT_FLOAT = 6,
  TWDT_INT = 8
};

enum {
  TWPF_RENAME = 0x4,         /* the user may rename the pin */
  TWPF_REPEAT = 0x8,         /* the last described pin repeats */
  TWPF_FILENAME = 0x10,      /* the text is a file name */
  TWPF_FOLLOW_TYPE = 0x20,   /* takes the type of the connected output */
  TWPF_NO_POLYPHONY = 0x200, /* audio pin: host adds no flag 0x1 */
  TWPF_GUI = 0x400           /* value lives in the document object */
};

#define TW_PIN_INPUT 0
#define TW_PIN_OUTPUT 1

/* Pin states and event types carry the same numbers as inside the engine. A
 * host that defines these names itself defines TW_ADDON_ENGINE_NAMES before
 * including this header. */
#ifndef TW_ADDON_ENGINE_NAMES
enum {
  ST_STOP = 0,   /* constant; a receiver may sleep */
  ST_STATIC = 1, /* changed once, then constant */
  ST_RUN = 2     /* changes every sample */
};

enum {
  UET_STAT_CHANGE = 0,
  UET_SUSPEND = 1,
  UET_MIDI = 2,
  UET_RUN_FUNCTION = 3,
  UET_IO_FUNC = 4,
  UET_UI_NOTIFY = 5,
  UET_PROG_CHANGE = 6,
  UET_TIMED_CALLBACK = 21
};
#endif

/* ---- Opcodes ---------------------------------------------------------- */

/* Host -> DSP part (dispatcher of TWPluginStruct / TWPluginStruct2). */
enum {
  DSP_OPEN = 0,               /* value 1 */
  DSP_CLOSE = 1,              /* -> 1; the part is destroyed */
  DSP_SET_SAMPLE_RATE = 2,    /* opt = rate */
  DSP_SET_BLOCK_SIZE = 3,     /* value = block size */
  DSP_GET_UNIQUE_ID = 4,      /* ptr = TW_NAME_BUFFER_SIZE bytes -> 1 */
  DSP_GET_NAME = 5,           /* ptr = TW_NAME_BUFFER_SIZE bytes -> 1 */
  DSP_GET_PIN_PROPERTIES = 6, /* index = pin, ptr = zeroed record */
  DSP_ADD_EVENT = 7,          /* ptr = TwEvent, copied (SDK 1) */
  DSP_RESUME = 8,
  DSP_GET_MODULE_PROPERTIES = 9, /* ptr = zeroed record (SDK 1) */
  DSP_EVENTS_EMPTY = 10,         /* -> 1 when nothing pending (SDK 1) */
  DSP_GET_SDK_VERSION = 11,
  DSP_GUI_NOTIFY = 12 /* index = bytes, value = id, ptr = data */
};

/* DSP part -> host (host callback of main / makeModule part 1). */
enum {
  HOST_SET_PIN_STATUS = 0,   /* index = pin, value = state, ptr = time */
  HOST_IS_PIN_CONNECTED = 1, /* index = pin */
  HOST_SET_TEXT_PIN = 2,     /* index = pin, value = char* */
  HOST_GET_SAMPLE_CLOCK = 3,
  HOST_SEND_MIDI = 4, /* index = pin, value = msg, ptr = time */
  HOST_GET_AUDIO_INPUT_COUNT = 5,
  HOST_GET_AUDIO_OUTPUT_COUNT = 6,
  HOST_GET_PIN_BUFFER = 7, /* index = pin -> float* */
  HOST_GET_BLOCK_START_CLOCK = 8,
  HOST_GET_TIME_INFO = 9, /* value = filter flags -> time info* */
  HOST_SLEEP = 10,
  HOST_GET_FIRST_CLONE = 12, /* ptr = void** */
  HOST_GET_NEXT_CLONE = 13,  /* ptr = void** */
  HOST_GET_PIN_COUNT = 14,
  HOST_CALL_VST_HOST = 15,    /* ptr = TWVstHostCall */
  HOST_RESOLVE_FILENAME = 16, /* index = pin, value = size, ptr = buf */
  HOST_SEND_GUI_MESSAGE = 17, /* index = bytes, value = id, ptr = data */
  HOST_GET_HANDLE = 18,
  HOST_ADD_EVENT = 19,           /* ptr = TwEvent, copied */
  HOST_GET_SHARED_TABLE = 20,    /* ptr = name, opt = key, value = count,
                                    index = float** receiving the data */
  HOST_SET_OUTPUT_TEXT = 21,     /* index = pin, ptr = text */
  HOST_SUB_PROCESS_CHANGED = 22, /* SDK 2 */
  HOST_RESOLVE_FILENAME_W = 23,  /* index = UTF-16 name, value = length,
                                    ptr = UTF-16 buffer */
  HOST_GET_HOST_VERSION = 24     /* -> TW_HOST_VERSION */
};

/* Host -> GUI part (dispatcher of TWPluginGuiStruct). */
enum {
  GUI_OPEN = 0,         /* index = 1 when loaded from a project */
  GUI_CLOSE = 1,        /* -> 1; the part is destroyed */
  GUI_PAINT = 2,        /* index = device context, ptr = TWGuiWindow */
  GUI_LBUTTON_DOWN = 3, /* index = x, value = y, ptr = TWGuiWindow,
                           opt = the int32 key flags' bits */
  GUI_LBUTTON_UP = 4,
  GUI_MOUSE_MOVE = 5,
  GUI_DSP_NOTIFY = 6,    /* index = bytes, value = id, ptr = data */
  GUI_PIN_CHANGED = 7,   /* index = pin */
  GUI_WINDOW_OPENED = 8, /* ptr = TWGuiWindow */
  GUI_WINDOW_CLOSED = 9  /* ptr = TWGuiWindow */
};

/* GUI part -> host (host callback of makeModule part 2). */
enum {
  GUIHOST_REPAINT = 0,
  GUIHOST_GET_HANDLE = 1,
  GUIHOST_SEND_DSP_MESSAGE = 2, /* index = bytes, value = id, ptr = data */
  GUIHOST_SET_SIZE = 3,         /* index = width, value = height */
  GUIHOST_SET_FLAG = 4,
  GUIHOST_GET_PIN_COUNT = 5,
  GUIHOST_SET_PIN_TEXT = 6,   /* index = pin, ptr = text */
  GUIHOST_GET_PIN_TEXT = 7,   /* index = pin -> char* */
  GUIHOST_ADD_PIN = 8,        /* index, value, ptr = name */
  GUIHOST_ADD_PATCH_PIN = 9,  /* index = pin */
  GUIHOST_GET_FONT_INFO = 10, /* index, value = style, ptr = TWFontInfo */
  GUIHOST_SET_WINDOWED = 11,
  GUIHOST_GET_HWND = 12,
  GUIHOST_SET_FLAGS = 13,
  GUIHOST_GET_PIN_VALUE = 14,    /* index = pin, ptr = int32 or float */
  GUIHOST_SET_PIN_VALUE = 15,    /* index = pin, value or opt */
  GUIHOST_SET_PIN_METADATA = 16, /* index = pin, ptr = text */
  GUIHOST_GET_PIN_TEXT_W = 17,   /* index = pin, value = length, ptr */
  GUIHOST_SET_CAPTURE = 18,      /* ptr = TWGuiWindow */
  GUIHOST_RELEASE_CAPTURE = 19,
  GUIHOST_HAS_CAPTURE = 20 /* ptr = TWGuiWindow */
};

/* ---- Function types --------------------------------------------------- */

struct TwEvent;
struct TWPluginStruct;
struct TWModuleProperties;

/* Dispatcher and host callback share one form. A receiver that does not
 * handle an opcode does nothing and returns 0. */
typedef intptr_t (*TWDispatcher)(void* structure, int32_t opcode, intptr_t index, intptr_t value, void* ptr, float opt);
typedef TWDispatcher TWHostCallback;

/* SDK 2 processing: count samples from offset in the current block. */
typedef void (*TWSubProcess)(void* object, int32_t offset, int32_t count);
/* SDK 2 event delivery. */
typedef int32_t (*TWEventFunction)(void* object, struct TwEvent* event);
/* SDK 1 processing, called once per block with the structure. */
typedef void (*TWProcessFunction)(struct TWPluginStruct* structure, int32_t offset, int32_t count);

/* Exports. */
typedef struct TWPluginStruct* (*TWMainFunction)(TWHostCallback host);
typedef int32_t (*TWGetModulePropertiesFunction)(int32_t index, struct TWModuleProperties* properties);
typedef void* (*TWMakeModuleFunction)(int32_t index, int32_t part, TWHostCallback host, void* hostHandle);

#define TW_EXPORT_MAIN "main"
#define TW_EXPORT_GET_MODULE_PROPERTIES "getModuleProperties"
#define TW_EXPORT_MAKE_MODULE "makeModule"

/* ---- Structures ------------------------------------------------------- */

/* SDK 1 DSP part, allocated inside the module object. */
typedef struct TWPluginStruct {
  int32_t magic; /* TW_DSP_MAGIC */
  TWDispatcher dispatcher;
  int32_t reserved1[4];
  void* host_handle; /* written by the host after main returns */
  int32_t reserved2;
  void* object; /* the module object */
  int32_t reserved3;
  int32_t one; /* always 1 */
  TWProcessFunction process;
  char reserved4[60];
  float sample_rate;  /* 44100 until set */
  int32_t block_size; /* 1024 until set */
} TWPluginStruct;

/* SDK 2 DSP part. */
typedef struct TWPluginStruct2 {
  int32_t magic;     /* TW_DSP_MAGIC */
  int32_t version;   /* TW_STRUCT_VERSION */
  void* host_handle; /* as given to makeModule */
  void* object;      /* passed to sub_process and event_function */
  int32_t reserved1;
  TWDispatcher dispatcher;
  TWSubProcess sub_process; /* re-read by the host on HOST_SUB_PROCESS_CHANGED */
  TWEventFunction event_function;
  int32_t reserved2[4];
  float sample_rate;  /* 44100 until set */
  int32_t block_size; /* 1024 until set */
} TWPluginStruct2;

/* SDK 2 GUI part. */
typedef struct TWPluginGuiStruct {
  int32_t magic;   /* TW_GUI_MAGIC */
  int32_t version; /* TW_STRUCT_VERSION */
  TWDispatcher dispatcher;
  void* host_handle; /* as given to makeModule */
  void* object;      /* the GUI object */
  int32_t reserved[5];
} TWPluginGuiStruct;

/* Filled by the module, zeroed by the host before each query. Texts stay the
 * module's; the host copies them. */
typedef struct TWModuleProperties {
  char* name;
  char* unique_id;
  char* about_text;
  int32_t instance_flags; /* OR'ed into every DSP instance's flags */
  int32_t module_flags;   /* 0 keeps the host's default */
  int32_t sdk_version;    /* TW_SDK_VERSION, 0 = ask DSP_GET_SDK_VERSION */
} TWModuleProperties;

/* Filled by the module, zeroed by the asking side before each query. */
typedef struct TWPinProperties {
  void* variable_address; /* null: the SDK gives the pin own storage */
  int32_t direction;      /* TW_PIN_INPUT / TW_PIN_OUTPUT */
  int32_t datatype;       /* TWDT_* */
  char* name;
  char* default_value;
  char* list_text; /* enum list or range text */
  int32_t flags;   /* TWPF_* */
  int32_t reserved;
} TWPinProperties;

typedef struct TwEvent {
  int32_t time_stamp;   /* sample clock at which it takes effect */
  int32_t event_type;   /* UET_* */
  int32_t int_parm1;    /* state, or MIDI message */
  intptr_t int_parm2;   /* value (SDK 1), or MIDI input index */
  intptr_t ptr_parm1;   /* pin index, call object or callback */
  struct TwEvent* next; /* the module's own list; 0 when handed over */
} TwEvent;

/* Record of HOST_CALL_VST_HOST. */
typedef struct TWVstHostCall {
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* ptr;
  float opt;
} TWVstHostCall;

typedef struct TWGuiWindow {
  int32_t width;
  int32_t height;
  void* host_window; /* identifies the host's drawing object */
} TWGuiWindow;

typedef struct TWFontInfo {
  int32_t size;
  int32_t colour;
  int32_t background_colour;
  int32_t flags;
  int32_t char_height;
} TWFontInfo;

/* ---- Layout checks ---------------------------------------------------- */

TW_STATIC_ASSERT(sizeof(float) == 4 && sizeof(int32_t) == 4, "32-bit int and float");
TW_STATIC_ASSERT(sizeof(TWFontInfo) == 20, "TWFontInfo");

#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4 || defined(_WIN32) && !defined(_WIN64)
/* 32-bit: the historical layout. */
TW_STATIC_ASSERT(offsetof(TWPluginStruct, dispatcher) == 4, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, host_handle) == 24, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, object) == 32, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, one) == 40, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, process) == 44, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, sample_rate) == 108, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, block_size) == 112, "TWPluginStruct");
TW_STATIC_ASSERT(sizeof(TWPluginStruct) == 116, "TWPluginStruct");

TW_STATIC_ASSERT(offsetof(TWPluginStruct2, host_handle) == 8, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, object) == 12, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, dispatcher) == 20, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, sub_process) == 24, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, event_function) == 28, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, sample_rate) == 48, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, block_size) == 52, "TWPluginStruct2");
TW_STATIC_ASSERT(sizeof(TWPluginStruct2) == 56, "TWPluginStruct2");

TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, dispatcher) == 8, "TWPluginGuiStruct");
TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, host_handle) == 12, "TWPluginGuiStruct");
TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, object) == 16, "TWPluginGuiStruct");
TW_STATIC_ASSERT(sizeof(TWPluginGuiStruct) == 40, "TWPluginGuiStruct");

TW_STATIC_ASSERT(offsetof(TWModuleProperties, instance_flags) == 12, "TWModuleProperties");
TW_STATIC_ASSERT(offsetof(TWModuleProperties, sdk_version) == 20, "TWModuleProperties");
TW_STATIC_ASSERT(sizeof(TWModuleProperties) == 24, "TWModuleProperties");

TW_STATIC_ASSERT(offsetof(TWPinProperties, direction) == 4, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, name) == 12, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, list_text) == 20, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, flags) == 24, "TWPinProperties");
TW_STATIC_ASSERT(sizeof(TWPinProperties) == 32, "TWPinProperties");

TW_STATIC_ASSERT(offsetof(TwEvent, int_parm2) == 12, "TwEvent");
TW_STATIC_ASSERT(offsetof(TwEvent, ptr_parm1) == 16, "TwEvent");
TW_STATIC_ASSERT(offsetof(TwEvent, next) == 20, "TwEvent");
TW_STATIC_ASSERT(sizeof(TwEvent) == 24, "TwEvent");

TW_STATIC_ASSERT(sizeof(TWVstHostCall) == 20, "TWVstHostCall");
TW_STATIC_ASSERT(sizeof(TWGuiWindow) == 12, "TWGuiWindow");
#else
/* 64-bit: same order, pointer-carrying fields widened. */
TW_STATIC_ASSERT(sizeof(void*) == 8 && sizeof(intptr_t) == 8, "LP64 or LLP64");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, dispatcher) == 8, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, reserved1) == 16, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, host_handle) == 32, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, object) == 48, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, one) == 60, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, process) == 64, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, sample_rate) == 132, "TWPluginStruct");
TW_STATIC_ASSERT(offsetof(TWPluginStruct, block_size) == 136, "TWPluginStruct");
TW_STATIC_ASSERT(sizeof(TWPluginStruct) == 144, "TWPluginStruct");

TW_STATIC_ASSERT(offsetof(TWPluginStruct2, host_handle) == 8, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, object) == 16, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, dispatcher) == 32, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, sub_process) == 40, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, event_function) == 48, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, sample_rate) == 72, "TWPluginStruct2");
TW_STATIC_ASSERT(offsetof(TWPluginStruct2, block_size) == 76, "TWPluginStruct2");
TW_STATIC_ASSERT(sizeof(TWPluginStruct2) == 80, "TWPluginStruct2");

TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, dispatcher) == 8, "TWPluginGuiStruct");
TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, host_handle) == 16, "TWPluginGuiStruct");
TW_STATIC_ASSERT(offsetof(TWPluginGuiStruct, object) == 24, "TWPluginGuiStruct");
TW_STATIC_ASSERT(sizeof(TWPluginGuiStruct) == 56, "TWPluginGuiStruct");

TW_STATIC_ASSERT(offsetof(TWModuleProperties, instance_flags) == 24, "TWModuleProperties");
TW_STATIC_ASSERT(offsetof(TWModuleProperties, sdk_version) == 32, "TWModuleProperties");
TW_STATIC_ASSERT(sizeof(TWModuleProperties) == 40, "TWModuleProperties");

TW_STATIC_ASSERT(offsetof(TWPinProperties, direction) == 8, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, name) == 16, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, list_text) == 32, "TWPinProperties");
TW_STATIC_ASSERT(offsetof(TWPinProperties, flags) == 40, "TWPinProperties");
TW_STATIC_ASSERT(sizeof(TWPinProperties) == 48, "TWPinProperties");

TW_STATIC_ASSERT(offsetof(TwEvent, int_parm2) == 16, "TwEvent");
TW_STATIC_ASSERT(offsetof(TwEvent, ptr_parm1) == 24, "TwEvent");
TW_STATIC_ASSERT(offsetof(TwEvent, next) == 32, "TwEvent");
TW_STATIC_ASSERT(sizeof(TwEvent) == 40, "TwEvent");

TW_STATIC_ASSERT(sizeof(TWVstHostCall) == 32, "TWVstHostCall");
TW_STATIC_ASSERT(sizeof(TWGuiWindow) == 16, "TWGuiWindow");
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TW_SDK_TWADDON_H */
