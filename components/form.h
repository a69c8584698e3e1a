// The backend chosen at configure time (TAMWICK_GUI_BACKEND) supplies the classes; both keep the
// interface of components/types.h and the names the windows are written against.
#pragma once

#include "components/types.h"

#ifdef TAMWICK_GUI_WIN32
#include "components/win32/form.h"
#else
#include "components/qt/form.h"
#endif
