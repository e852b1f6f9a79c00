#ifndef FREQUENCYTABLES_P_H
#define FREQUENCYTABLES_P_H

// Registry internals; callers hold the registry's lock. The look-up is
// exported only for the tests, which check the registry's keys directly.

#include <QString>

#include "mpeg/frequencytables.h"
#include "zorvtvexp.h"

bool ensure_freq_tables_built(void);
ZTV_PUBLIC freq_table_list_t find_freq_tables(
    const QString &format, const QString &modulation, const QString &country);

#endif // FREQUENCYTABLES_P_H
