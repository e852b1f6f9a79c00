#ifndef ZORV_TEST_TCPPROXY_H
#define ZORV_TEST_TCPPROXY_H

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

// A TCP relay on 127.0.0.1 (port chosen by the system) to a local server,
// so that a test can take "the server" away from its clients without
// stopping a server others use: SetDown(true) cuts every relayed
// connection and from then on closes each new one at once (counting it).
class TcpProxy
{
  public:
    TcpProxy(void) = default;
    ~TcpProxy();
    TcpProxy(const TcpProxy &) = delete;
    TcpProxy &operator=(const TcpProxy &) = delete;

    bool Start(int targetPort);
    int Port(void) const { return m_port; }
    void SetDown(bool down) { m_down = down; }
    // Connections accepted so far.
    int Accepts(void) const { return m_accepts; }
    // Connections being relayed now.
    int Relayed(void) const { return m_relayed; }

  private:
    void Run(void);

    int                m_listen {-1};
    int                m_port {0};
    int                m_target {0};
    std::atomic<bool>  m_down {false};
    std::atomic<bool>  m_stop {false};
    std::atomic<int>   m_accepts {0};
    std::atomic<int>   m_relayed {0};
    std::thread        m_thread;
    std::vector<std::pair<int, int> > m_pairs;   // relay thread only
};

#endif
