// Included before TinyXML-2's source in the Windows builds. Its number
// readers (ToInt, ToDouble, ... which the installer does not call: it reads
// attributes as text) use sscanf; mingw's own sscanf would bring its whole
// formatted-input engine into the executable even unused, because the
// linker keeps every function that has an unwind entry. The system C
// library's sscanf serves them instead (without 64-bit conversions on old
// systems, which nothing here asks for).
#pragma once
#include <cstdio>
#define sscanf __ms_sscanf
