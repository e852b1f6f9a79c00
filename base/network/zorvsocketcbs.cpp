#include "network/zorvsocketcbs.h"

ZorvSocketCBs::~ZorvSocketCBs() = default;

void ZorvSocketCBs::error(ZorvSocket * /*socket*/, int /*err*/)
{
}
