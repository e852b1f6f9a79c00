#ifndef ZORV_TEST_GLSTATEGUARD_H
#define ZORV_TEST_GLSTATEGUARD_H

#include <QtGlobal>

#include <initializer_list>
#include <memory>
#include <vector>

#include "envguard.h"
#include "zorvrender_opengl.h"

// A render test starts from a driver the test scripts alone: the render
// switches it names are cleared and the values a render keeps once per
// process are forgotten. Both are given back when the guard ends.
class GLStateGuard
{
  public:
    explicit GLStateGuard(std::initializer_list<const char *> switches)
    {
        for (const char *name : switches)
        {
            m_guards.emplace_back(std::make_unique<EnvGuard>(name));
            qunsetenv(name);
        }
        ZorvRenderOpenGL::ResetProcessState();
    }
    ~GLStateGuard() { ZorvRenderOpenGL::ResetProcessState(); }
    GLStateGuard(const GLStateGuard &) = delete;
    GLStateGuard &operator=(const GLStateGuard &) = delete;

  private:
    std::vector<std::unique_ptr<EnvGuard>> m_guards;
};

#endif // ZORV_TEST_GLSTATEGUARD_H
