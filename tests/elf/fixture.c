/* A minimal shared object for the program-header checker: one datum and one
 * function, and with ELF_FIXTURE_TLS or ELF_FIXTURE_TEXTREL the fault of that
 * name. The other faults come from link options (CMakeLists.txt). */
#ifdef ELF_FIXTURE_TLS
__thread int fixture_datum = 1;
#else
int fixture_datum = 1;
#endif

int fixture_value(void) { return fixture_datum; }

#ifdef ELF_FIXTURE_TEXTREL
/* The address of a preemptible symbol stored in .text: the loader has to
 * write into the code to relocate it. */
__asm__(
    ".pushsection .text\n"
    ".balign 8\n"
#if __SIZEOF_POINTER__ == 8
    ".quad fixture_datum\n"
#else
    ".long fixture_datum\n"
#endif
    ".popsection\n");
#endif
