#include "view/term_view.h"
