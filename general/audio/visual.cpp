#include "audio/visual.h"

ZorvTV::Visual::~Visual() = default;
