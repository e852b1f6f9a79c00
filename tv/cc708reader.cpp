#include "cc708reader.h"

CC708Reader::CC708Reader(ZorvPlayer * /*parent*/)
{
}
