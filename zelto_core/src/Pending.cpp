// Operations whose implementation has not landed yet. Each refuses with a clear
// error instead of pretending to work. Operations move out of this file as they
// are built; at present none is pending.
#include "Zelto.h"
