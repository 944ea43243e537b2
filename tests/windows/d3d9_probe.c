/* The probe Qt's windows platform makes at every top-level window's creation:
   Direct3D 9 loaded, created, and the default adapter described. */
#include <windows.h>
#include <d3d9.h>
#include <stdio.h>
#include <string.h>
int main(int argc, char **argv)
{
    if (argc > 1 && strcmp(argv[1], "probe") == 0) {
        HMODULE d3d9 = LoadLibraryW(L"d3d9.dll");
        typedef IDirect3D9 *(WINAPI *Create)(UINT);
        Create create = d3d9 ? (Create)GetProcAddress(d3d9, "Direct3DCreate9") : NULL;
        IDirect3D9 *direct3D = create ? create(D3D_SDK_VERSION) : NULL;
        D3DADAPTER_IDENTIFIER9 id;
        if (direct3D && SUCCEEDED(IDirect3D9_GetAdapterIdentifier(direct3D, 0, 0, &id)))
            printf("%s\n", id.Description);
        if (direct3D)
            IDirect3D9_Release(direct3D);
    }
    return 0;
}
