// Text that goes into the HTML report: names and paths must not be read as
// markup, whether they stand in an element or in a quoted attribute.
#pragma once

#include <string>

#include <windows.h>

// text with & < > ' " replaced by their character references; "" for
// nullptr. The result is safe inside elements and inside attribute values in
// single or double quotes, and reads back as text as the original.
std::u16string EscapeHtml(const WCHAR* text);
