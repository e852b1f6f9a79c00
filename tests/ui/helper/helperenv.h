#ifndef ZORV_TEST_HELPERENV_H
#define ZORV_TEST_HELPERENV_H

#include <QString>

// Install prefix and configuration directory of this test process, set
// before main() runs: the logger reads the environment on its own thread
// and the directories are resolved once per process.
const QString &HelperPrefixDir(void);
const QString &HelperConfDir(void);

#endif
