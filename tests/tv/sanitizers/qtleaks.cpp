// The offscreen platform's screen, made when the application starts, is
// never freed before exit. Built into the program, so that listing its
// tests (which runs without the tests' environment) passes the leak check
// too.
extern "C" const char *__lsan_default_suppressions(void)
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n";
}
