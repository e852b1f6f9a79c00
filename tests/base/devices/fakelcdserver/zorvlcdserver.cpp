// Stand-in for the LCD server program: answers the client's line protocol
// on 127.0.0.1. Any command-line arguments (the logging options a client
// hands on) are accepted and ignored. A "zorvlcdserver.conf" beside the
// program may hold, one "key=value" a line:
//   port     port to listen on; 0 or missing: any free port
//   pidfile  file that gets this process's id
// HELLO is answered "CONNECTED 20 4", every other line "OK". The program
// ends when its first client goes, or after a minute without one.
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);

    QMap<QByteArray, QByteArray> conf;
    QFile confFile(QCoreApplication::applicationDirPath() + "/zorvlcdserver.conf");
    if (confFile.open(QIODevice::ReadOnly))
    {
        for (const QByteArray &line : confFile.readAll().split('\n'))
        {
            int eq = line.indexOf('=');
            if (eq > 0)
                conf[line.left(eq)] = line.mid(eq + 1).trimmed();
        }
    }

    if (!conf.value("pidfile").isEmpty())
    {
        QFile f(QString::fromLocal8Bit(conf.value("pidfile")));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(QByteArray::number(qint64(::getpid())));
    }

    QTcpServer server;
    const quint16 port = quint16(conf.value("port").toUInt());
    if (!server.listen(QHostAddress::LocalHost, port))
        return 1;

    QTimer::singleShot(60000, &app, [&server]()
        {
            if (!server.property("served").toBool())
                QCoreApplication::quit();
        });
    // Never outlive a forgotten test by much.
    QTimer::singleShot(300000, &app, &QCoreApplication::quit);

    QObject::connect(&server, &QTcpServer::newConnection, [&server]()
        {
            while (QTcpSocket *client = server.nextPendingConnection())
            {
                server.setProperty("served", true);
                QObject::connect(client, &QTcpSocket::readyRead, [client]()
                    {
                        while (client->canReadLine())
                        {
                            QByteArray line = client->readLine().trimmed();
                            client->write(line == "HELLO" ? "CONNECTED 20 4\n"
                                                          : "OK\n");
                        }
                    });
                QObject::connect(client, &QTcpSocket::disconnected,
                                 &QCoreApplication::quit);
            }
        });

    return app.exec();
}
