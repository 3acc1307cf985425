#include "platform/InputMethod.h"

// No East-Asian input-method framework is spoken to yet: the request changes nothing.
void platform::OpenNativeFullWidthInput() {}
