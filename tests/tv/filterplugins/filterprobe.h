#ifndef FILTERPROBE_H
#define FILTERPROBE_H

/* What the test filter plug-ins were asked to do, in order. A library of
 * its own, so that the plug-ins and the tests share one record however
 * often a plug-in is loaded and unloaded. */

#ifdef __cplusplus
extern "C" {
#endif

__attribute__((visibility("default"))) void filter_probe_record(const char *event);

#ifdef __cplusplus
}

#include <string>
#include <vector>

__attribute__((visibility("default"))) std::vector<std::string> FilterProbeEvents(void);
__attribute__((visibility("default"))) void FilterProbeClear(void);
#endif

#endif /* FILTERPROBE_H */
