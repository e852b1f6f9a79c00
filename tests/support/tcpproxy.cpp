#include "tcpproxy.h"
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
int ConnectTo(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) < 0)
    {
        ::close(fd);
        return -1;
    }
    return fd;
}
}

TcpProxy::~TcpProxy()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (auto &p : m_pairs)
    {
        ::close(p.first);
        ::close(p.second);
    }
    if (m_listen >= 0)
        ::close(m_listen);
}

bool TcpProxy::Start(int targetPort)
{
    m_target = targetPort;
    uint16_t port = 0;
    m_listen = BindLoopback(true, &port);
    if (m_listen < 0)
        return false;
    m_port = port;
    m_thread = std::thread([this] { Run(); });
    return true;
}

void TcpProxy::Run(void)
{
    char buf[16384];
    while (!m_stop)
    {
        if (m_down)
        {
            for (auto &p : m_pairs)
            {
                ::close(p.first);
                ::close(p.second);
            }
            m_pairs.clear();
        }

        m_relayed = int(m_pairs.size());
        const size_t npairs = m_pairs.size();
        std::vector<pollfd> fds;
        fds.push_back({ m_listen, POLLIN, 0 });
        for (auto &p : m_pairs)
        {
            fds.push_back({ p.first, POLLIN, 0 });
            fds.push_back({ p.second, POLLIN, 0 });
        }
        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;

        if (fds[0].revents & POLLIN)
        {
            int client = ::accept(m_listen, nullptr, nullptr);
            if (client >= 0)
            {
                ++m_accepts;
                int server = m_down ? -1 : ConnectTo(m_target);
                if (server < 0)
                    ::close(client);
                else
                    m_pairs.emplace_back(client, server);
            }
        }

        std::vector<size_t> dead;
        for (size_t k = 0; k < npairs; ++k)
        {
            const pollfd &a = fds[1 + 2 * k];
            const pollfd &b = fds[2 + 2 * k];
            bool gone = false;
            if (a.revents & (POLLIN | POLLHUP | POLLERR))
            {
                ssize_t n = ::read(a.fd, buf, sizeof(buf));
                gone = n <= 0 || ::send(b.fd, buf, size_t(n), MSG_NOSIGNAL) != n;
            }
            if (!gone && (b.revents & (POLLIN | POLLHUP | POLLERR)))
            {
                ssize_t n = ::read(b.fd, buf, sizeof(buf));
                gone = n <= 0 || ::send(a.fd, buf, size_t(n), MSG_NOSIGNAL) != n;
            }
            if (gone)
                dead.push_back(k);
        }
        for (auto it = dead.rbegin(); it != dead.rend(); ++it)
        {
            ::close(m_pairs[*it].first);
            ::close(m_pairs[*it].second);
            m_pairs.erase(m_pairs.begin() + long(*it));
        }
    }
}
