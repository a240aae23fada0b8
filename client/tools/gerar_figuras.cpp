// Draws the client's pictures and writes them into a folder: the welcome
// page's animation (a declaration leaving a computer for the authority's
// building) as a GIF that plays once, its still frame, and the program icon.
// Run by hand when the pictures change: gerar_figuras <folder>.
#include "platform/gui/application.hpp"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each frame is 120 by 72 pixels; the GIF's screen size and each image descriptor repeat these two
// values.
constexpr int kLargura = 120;
constexpr int kAltura = 72;
// Frames are numbered 0 to 15; frame 15, the last, shows the received mark in place of the sheet.
constexpr int kQuadros = 16;
constexpr int kAtrasoCentesimos = 8;

// The 16 colours of the GIF's global table, in index order, with index 0 as the background. Every
// pixel of a frame must be one of these colours, because indices ends the program otherwise.
const std::vector<QRgb> kPaleta = {
    qRgb(192, 192, 192), qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(128, 128, 128),
    qRgb(0, 0, 128),     qRgb(0, 0, 255),   qRgb(255, 255, 0),   qRgb(0, 128, 0),
    qRgb(128, 0, 0),     qRgb(0, 128, 128), qRgb(224, 224, 224), qRgb(96, 96, 96),
    qRgb(255, 0, 0),     qRgb(0, 255, 0),   qRgb(160, 160, 200), qRgb(64, 64, 64),
};

// Returns palette entry i; i must lie in 0 to 15.
QColor cor(int i) { return QColor(kPaleta[static_cast<std::size_t>(i)]); }

// Draws the computer on the left side, taking every colour from the palette.
void computador(QPainter& p) {
    p.setPen(cor(1));
    p.setBrush(cor(10));
    p.drawRect(4, 30, 34, 24);          // monitor
    p.setBrush(cor(4));
    p.drawRect(8, 34, 26, 16);          // screen
    p.setPen(cor(9));
    for (int y = 37; y < 48; y += 3) p.drawLine(11, y, 28, y);
    p.setPen(cor(1));
    p.setBrush(cor(3));
    p.drawRect(16, 55, 10, 4);          // stand
    p.drawRect(2, 60, 38, 6);           // keyboard
    p.setPen(cor(10));
    for (int x = 5; x < 38; x += 4) p.drawLine(x, 62, x + 1, 62);
}

// Draws the building on the right side, again using palette colours only.
void predio(QPainter& p) {
    p.setPen(cor(1));
    p.setBrush(cor(10));
    QPolygon frontao;
    frontao << QPoint(80, 30) << QPoint(98, 20) << QPoint(116, 30);
    p.drawPolygon(frontao);             // pediment
    p.drawRect(80, 30, 36, 3);
    for (int x = 83; x < 114; x += 8) {
        p.setBrush(cor(2));
        p.drawRect(x, 34, 4, 24);       // columns
    }
    p.setBrush(cor(3));
    p.drawRect(78, 58, 40, 4);          // steps
    p.drawRect(76, 62, 44, 4);
    p.setBrush(cor(6));
    p.drawEllipse(95, 23, 6, 5);        // emblem
}

void folha(QPainter& p, int x, int y) {
    p.setPen(cor(1));
    p.setBrush(cor(2));
    p.drawRect(x, y, 12, 15);
    p.setPen(cor(5));
    for (int i = 0; i < 4; ++i) p.drawLine(x + 2, y + 3 + 3 * i, x + 9, y + 3 + 3 * i);
}

// Builds frame n from scratch: background, computer, building, then either the sheet or the
// received mark.
QImage quadro(int n) {
    QImage img(kLargura, kAltura, QImage::Format_RGB32);
    img.fill(kPaleta[0]);
    QPainter p(&img);
    // Antialiasing stays off because blended edge pixels would produce colours outside the
    // palette, and indices would then end the program.
    p.setRenderHint(QPainter::Antialiasing, false);
    computador(p);
    predio(p);
    // The sheet flies along an arc from the screen to the building's door.
    const double t = static_cast<double>(n) / (kQuadros - 1);
    const int x = static_cast<int>(std::lround(16 + t * (92 - 16)));
    const int y = static_cast<int>(std::lround(36 - std::sin(t * M_PI) * 30));
    p.setPen(QPen(cor(7), 1, Qt::DotLine));
    // Draws up to three earlier positions as two-pixel dots, offset by 6 and 7 so they sit near
    // the sheet's middle. Frames 0 to 2 get fewer dots because the loop stops before a negative
    // frame number.
    for (int i = 1; i <= 3 && n - i >= 0; ++i) {
        const double ti = static_cast<double>(n - i) / (kQuadros - 1);
        const int xi = static_cast<int>(std::lround(16 + ti * 76)) + 6;
        const int yi = static_cast<int>(std::lround(36 - std::sin(ti * M_PI) * 30)) + 7;
        p.drawPoint(xi, yi);
        p.drawPoint(xi + 1, yi);
    }
    if (n < kQuadros - 1) {
        folha(p, x, y);
    } else {
        // In the last frame a green circle with a check mark appears at the top right.
        p.setPen(cor(1));
        p.setBrush(cor(13));
        p.drawEllipse(92, 4, 12, 12);   // received
        p.setPen(QPen(cor(1), 2));
        p.drawLine(95, 10, 97, 13);
        p.drawLine(97, 13, 102, 7);
    }
    return img;
}

// Converts a frame into palette indices, one byte per pixel, row by row from the top-left.
std::vector<std::uint8_t> indices(const QImage& img) {
    std::map<QRgb, std::uint8_t> posicao;
    // Alpha is forced to 0xFF on both sides, so the lookup compares only red, green and blue.
    for (std::size_t i = 0; i < kPaleta.size(); ++i) posicao[kPaleta[i] | 0xFF000000u] = static_cast<std::uint8_t>(i);
    std::vector<std::uint8_t> out;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const auto it = posicao.find(img.pixel(x, y) | 0xFF000000u);
            if (it == posicao.end()) {
                // Any other colour is fatal: the message names the pixel and the program exits
                // with status 1.
                std::fprintf(stderr, "colour outside the palette at %d,%d\n", x, y);
                std::exit(1);
            }
            out.push_back(it->second);
        }
    return out;
}

// Packs codes of varying width into bytes, least significant bit first, which is how GIF stores
// its image data.
class Bits {
public:
    // The new code goes above the n_ bits already held, and whole bytes are moved out, so fewer
    // than 8 bits stay behind between calls. The code must fit in size bits, or its higher bits
    // would also enter the accumulator.
    void put(int code, int size) {
        acc_ |= static_cast<std::uint32_t>(code) << n_;
        n_ += size;
        while (n_ >= 8) {
            bytes.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
            acc_ >>= 8;
            n_ -= 8;
        }
    }
    // Writes the last partial byte with its unused high bits zero, then resets the counters.
    void flush() {
        if (n_ > 0) bytes.push_back(static_cast<std::uint8_t>(acc_ & 0xFF));
        acc_ = 0;
        n_ = 0;
    }
    std::vector<std::uint8_t> bytes;

private:
    std::uint32_t acc_ = 0;
    int n_ = 0;
};

// LZW as GIF decoders expect it: the code width grows when the next free code
// no longer fits, and the table starts over before it reaches 4096.
std::vector<std::uint8_t> lzw(const std::vector<std::uint8_t>& px, int min_size) {
    // With min_size 4, the clear code is 16, the end code is 17, the first free code is 18 and the
    // starting width is 5 bits.
    const int clear = 1 << min_size;
    const int eoi = clear + 1;
    int size = min_size + 1;
    int next = eoi + 1;
    // Maps a pair of (prefix code, next pixel) to the code of the longer string.
    std::map<std::pair<int, int>, int> tabela;
    Bits out;
    // Writes a code at the current width, then widens by one bit once next no longer fits, up to
    // 12 bits. For example, when next reaches 32 at width 5, the following codes take 6 bits.
    auto escrever = [&](int code) {
        out.put(code, size);
        if (next >= (1 << size) && code <= 4095 && size < 12) ++size;
    };
    escrever(clear);
    // Reads px[0], so px must not be empty; each frame supplies 8640 pixels.
    int prefixo = px[0];
    for (std::size_t i = 1; i < px.size(); ++i) {
        const int k = px[i];
        const auto it = tabela.find({prefixo, k});
        // The longer string already has a code, so the string is extended and reading goes on.
        if (it != tabela.end()) {
            prefixo = it->second;
            continue;
        }
        escrever(prefixo);
        // Near the 12-bit limit the table is not extended. Instead a clear code is written, and
        // the encoder returns to width 5 with 18 as the next free code.
        if (next >= 4095) {
            escrever(clear);
            tabela.clear();
            next = eoi + 1;
            size = min_size + 1;
        } else {
            tabela[{prefixo, k}] = next++;
        }
        // The pixel that broke the match starts the next string.
        prefixo = k;
    }
    // Writes the final string and then the end code; flush pads the last byte.
    escrever(prefixo);
    escrever(eoi);
    out.flush();
    return out.bytes;
}

// Appends x as two bytes, low byte first, the order GIF uses for its 16-bit fields.
void u16(std::vector<std::uint8_t>& v, int x) {
    v.push_back(static_cast<std::uint8_t>(x & 0xFF));
    v.push_back(static_cast<std::uint8_t>((x >> 8) & 0xFF));
}

// Writes a GIF89a: the header and logical screen size, then the global palette. Each frame gets a
// graphic control extension, an image descriptor and its LZW data, and the trailer byte 0x3B
// closes the file.
std::vector<std::uint8_t> gif(const std::vector<QImage>& quadros) {
    std::vector<std::uint8_t> g = {'G', 'I', 'F', '8', '9', 'a'};
    u16(g, kLargura);
    u16(g, kAltura);
    // In this packed byte the global-table flag is set and the size field gives 2^(3+1) = 16
    // entries. The next two bytes are background index 0 and no aspect ratio.
    g.push_back(0xB3);  // global table of 16 colours
    g.push_back(0);
    g.push_back(0);
    for (QRgb c : kPaleta) {
        g.push_back(static_cast<std::uint8_t>(qRed(c)));
        g.push_back(static_cast<std::uint8_t>(qGreen(c)));
        g.push_back(static_cast<std::uint8_t>(qBlue(c)));
    }
    // No looping extension: the movie plays once each time it is started.
    for (const QImage& q : quadros) {
        // A graphic control extension of 4 bytes whose flags 0x04 select disposal method 1, which
        // leaves the frame in place under the next one.
        g.insert(g.end(), {0x21, 0xF9, 0x04, 0x04});
        u16(g, kAtrasoCentesimos);
        // A transparent index of 0, unused because the transparency flag is clear, followed by the
        // block terminator.
        g.insert(g.end(), {0x00, 0x00});
        // An image descriptor covering the whole screen from 0,0; the 0 after it means no local
        // colour table and no interlacing.
        g.push_back(0x2C);
        u16(g, 0);
        u16(g, 0);
        u16(g, kLargura);
        u16(g, kAltura);
        g.push_back(0);
        // The LZW minimum code size is 4, the same value passed to lzw for the 16-colour palette.
        g.push_back(4);
        const auto dados = lzw(indices(q), 4);
        // The data goes out in sub-blocks of at most 255 bytes, each preceded by its length; a
        // zero-length block ends the frame.
        for (std::size_t i = 0; i < dados.size(); i += 255) {
            const std::size_t n = std::min<std::size_t>(255, dados.size() - i);
            g.push_back(static_cast<std::uint8_t>(n));
            g.insert(g.end(), dados.begin() + static_cast<std::ptrdiff_t>(i),
                     dados.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        g.push_back(0);
    }
    g.push_back(0x3B);
    return g;
}

// Draws the 64 by 64 icon on a transparent background. Antialiasing is on here because the icon is
// saved as PNG and never converted to palette indices.
QImage icone() {
    QImage img(64, 64, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(QColor(0, 0, 0), 2));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(10, 6, 34, 44);
    p.setPen(QPen(QColor(0, 0, 255), 2));
    for (int i = 0; i < 5; ++i) p.drawLine(16, 15 + 7 * i, 38, 15 + 7 * i);
    QPainterPath seta;
    seta.moveTo(30, 46);
    seta.lineTo(46, 46);
    seta.lineTo(46, 38);
    seta.lineTo(60, 50);
    seta.lineTo(46, 62);
    seta.lineTo(46, 54);
    seta.lineTo(30, 54);
    seta.closeSubpath();
    p.setPen(QPen(QColor(0, 0, 0), 1.5));
    p.setBrush(QColor(0, 128, 0));
    p.drawPath(seta);
    return img;
}

}  // namespace

// Exits with status 0 for --help, 2 for a bad command line, and 1 when drawing or the read-back
// check fails.
int main(int argc, char** argv) {
    constexpr const char* kUso =
        "usage: gerar_figuras <folder>\n"
        "draws the welcome page's animation (animacao.gif), its still frame and the program icon into <folder>\n"
        "(Qt draws them through a display: a desktop's, or QT_QPA_PLATFORM=offscreen)\n";
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUso, stdout);
        return 0;
    }
    // Any other single argument that starts with '-' is taken as an unknown option, not as a
    // folder.
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "gerar_figuras: unknown option: %s\n%s", argv[1], kUso);
        return 2;
    }
    if (argc != 2) {
        std::fputs(kUso, stderr);
        return 2;
    }
    // Without a display Qt would end the process in its start-up.
    if (!qnd::gui::display_available()) {
        std::fputs("gerar_figuras: no display to draw with (DISPLAY or WAYLAND_DISPLAY); "
                   "QT_QPA_PLATFORM=offscreen draws without one\n",
                   stderr);
        return 1;
    }
    QGuiApplication app(argc, argv);
    const std::string pasta = argv[1];
    std::vector<QImage> quadros;
    // The frames are drawn in order 0 to 15 and kept, both for the GIF and for the read-back
    // check.
    for (int i = 0; i < kQuadros; ++i) quadros.push_back(quadro(i));
    const auto bytes = gif(quadros);
    const std::string nome_gif = pasta + "/animacao.gif";
    std::ofstream(nome_gif, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // Read it back: every frame must come out as it was drawn.
    QImageReader leitor(QString::fromStdString(nome_gif));
    // Each read returns the next frame. A frame that fails to decode comes back null and is
    // reported the same way as a mismatch; otherwise it is converted to RGB32 and compared with
    // the drawn frame.
    for (int i = 0; i < kQuadros; ++i) {
        QImage lido = leitor.read().convertToFormat(QImage::Format_RGB32);
        if (lido.isNull() || lido != quadros[static_cast<std::size_t>(i)]) {
            std::fprintf(stderr, "frame %d does not read back\n", i);
            return 1;
        }
    }
    // The still frame is frame 5, where t = 1/3: the sheet sits at x 41, y 10, partway up its arc.
    quadros[5].save(QString::fromStdString(pasta + "/quadro.png"));
    icone().save(QString::fromStdString(pasta + "/quendaloft.png"));
    return 0;
}
