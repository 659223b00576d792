// Placeholder bodies while the window view is being written.
#include "view/term_view.h"

MyFont font[256];
int fonts_loaded;

bool TermOpen(VRN_WND*, float, float*) { return false; }
void TermCloseAll() {}
bool MyFont::Scan(VRN_DirItem, const char*, void*) { return true; }
void MyFont::Load(void*, VRN_ImageFormat, int, int, const void*, int, const void*) {}
int MyFont::Sort(const void*, const void*) { return 0; }
uint32_t GetGLFont(int*, const int*) { return 0; }
MyFont* GetFontArr() { return font; }
