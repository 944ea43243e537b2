/* A program file with every fault check_exe.py looks for: built for the
   console on the linker's default system version, without ASLR or DEP, with
   debug information and no debug link, a manifest whose every setting is
   wrong (planted.manifest), an import from a DLL that Windows does not bring,
   and a build machine's folder named in 8-bit and in UTF-16 text. */
#include <stdio.h>
#include <wchar.h>
extern void planted_import(void); /* from planted.dll, through planted.def */
const char narrowPath[] = "/planted-narrow/src/main.cpp";
const wchar_t widePath[] = L"/planted-wide/src/main.cpp";
int main(void)
{
    planted_import();
    printf("%s %ls\n", narrowPath, widePath);
    return 0;
}
