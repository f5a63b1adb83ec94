/* A PDF driver stand-in: initialises any printer but "none". */
#include <string.h>

static int g_handle;

void* PDFDriverInit(const char* printer) { return strcmp(printer, "none") == 0 ? 0 : &g_handle; }
void DriverEnd(void* driver) { (void)driver; }
