/* Controllers on serial lines, from C (and from any language that calls C).
 *
 *     ctlr_device* d = ctlr_open("/dev/ttyUSB0", 1);
 *     if (!d) { fprintf(stderr, "%s\n", ctlr_last_error()); return 1; }
 *     char* reply = ctlr_call(d, "Info_DateTime_Get", "{}");
 *     if (reply) { puts(reply); ctlr_free(reply); }
 *     ctlr_close(d);
 *
 * Texts are UTF-8. JSON texts that a function returns belong to the caller:
 * free them with ctlr_free. Calls take and return the JSON of `ctlr call`.
 * A function that fails returns NULL (or a negative number) and leaves the
 * error for ctlr_last_error and ctlr_last_error_json, per thread. Devices on
 * different ports may be driven from different threads at once; calls to
 * devices on one port take turns. */
#ifndef CTLR_CTLR_H
#define CTLR_CTLR_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define CTLR_C_API __declspec(dllimport)
#elif defined(__GNUC__)
#define CTLR_C_API __attribute__((visibility("default")))
#else
#define CTLR_C_API
#endif

typedef struct ctlr_device ctlr_device;

/* What failed, as ctlr_last_error_kind reports it. */
enum ctlr_error_kind {
    CTLR_OK = 0,
    CTLR_NO_ANSWER = 1,         /* no valid reply from the device */
    CTLR_REFUSED = 2,           /* the device answered with a result that is not a success */
    CTLR_PORT_ERROR = 3,        /* the port cannot be opened */
    CTLR_ARGUMENT_ERROR = 4,    /* arguments that cannot be read: nothing was sent */
    CTLR_UNKNOWN_OPERATION = 5, /* no operation of that name on the model */
    CTLR_CLOSED = 6,            /* the device was closed */
    CTLR_ERROR = 7              /* anything else */
};

/* The serial ports of the machine, as a JSON array of paths. */
CTLR_C_API char* ctlr_ports(void);

/* Opens the channel to the device at `address` (0..255) on `port` and
 * identifies it. NULL when the port cannot be opened or nothing answers. */
CTLR_C_API ctlr_device* ctlr_open(const char* port, int address);

/* The identification: {"address", "family", "family_code", "serial"}. */
CTLR_C_API char* ctlr_identify(ctlr_device* device);

/* Every operation of the model: [{"name", "parameters", "outputs", "secrets"}]. */
CTLR_C_API char* ctlr_operations(ctlr_device* device);

/* Calls operation `name` with the JSON object `args` (NULL: no arguments) and
 * returns the reply. A result that is not a success is an error
 * (CTLR_REFUSED or CTLR_NO_ANSWER); its reply is in ctlr_last_error_json. */
CTLR_C_API char* ctlr_call(ctlr_device* device, const char* name, const char* args);

/* Hands the channel back and frees the device (NULL: nothing). */
CTLR_C_API void ctlr_close(ctlr_device* device);

/* Frees a text the library returned (NULL: nothing). */
CTLR_C_API void ctlr_free(char* text);

/* The last error of this thread: one line, "" when none. Valid until this
 * thread's next call into the library. */
CTLR_C_API const char* ctlr_last_error(void);
CTLR_C_API int ctlr_last_error_kind(void);
/* The same error with its cause: {"kind", "message", "port", "address",
 * "operation", ...} ("result", "result_name", "reply" for a refusal; "reason",
 * "system_code", "system_text" for a port). "{}" when none. */
CTLR_C_API const char* ctlr_last_error_json(void);

#ifdef __cplusplus
}
#endif

#endif /* CTLR_CTLR_H */
