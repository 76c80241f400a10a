/* The C interface in a few lines: open the device at ADDRESS on PORT, say
 * what it is, count its operations, read its clock by name, close.
 *
 *     ctlr_example PORT ADDRESS */
#include <ctlr/ctlr.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: %s PORT ADDRESS\n", argv[0]);
        return 2;
    }
    ctlr_device* device = ctlr_open(argv[1], atoi(argv[2]));
    if (!device) {
        fprintf(stderr, "%s\n", ctlr_last_error());
        return 1;
    }
    int status = 0;
    char* identity = ctlr_identify(device);
    char* operations = ctlr_operations(device);
    char* clock = ctlr_call(device, "Info_DateTime_Get", "{}");
    if (identity && operations && clock) {
        /* Counting the operations' names is enough here: no JSON parser needed. */
        int count = 0;
        for (const char* p = operations; (p = strstr(p, "\"name\"")) != NULL; p += 6) ++count;
        printf("identity %s\noperations %d\nclock %s\n", identity, count, clock);
    } else {
        fprintf(stderr, "%s\n", ctlr_last_error());
        status = 1;
    }
    ctlr_free(clock);
    ctlr_free(operations);
    ctlr_free(identity);
    ctlr_close(device);
    return status;
}
