/* A PDF driver stand-in that lacks "DriverEnd". */
static int g_handle;

void* PDFDriverInit(const char* printer) {
  (void)printer;
  return &g_handle;
}
