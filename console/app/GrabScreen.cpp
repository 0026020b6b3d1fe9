// varlo_grab_screen FILE.png: saves the whole screen of the display (./run uses it
// to show what the console looks like under a virtual display).
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <cstdio>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 || !QGuiApplication::primaryScreen()) {
        std::fprintf(stderr, "usage: varlo_grab_screen FILE.png (needs a display)\n");
        return 2;
    }
    if (!QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "varlo_grab_screen: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
