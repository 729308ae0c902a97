// Where a pane's text stands on screen: lines of one line height from the
// top margin.  A row is one line, or, in a pane that wraps, as many lines as
// its breaks make.  Of a line, only the characters from the first column in
// view to a little past the last are laid out, the columns counted in cells
// of the font's width.  The vertical scroll bar counts rows; the line of the
// top row that stands at the top of the view is sottoriga_.

#include "pannello.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Rows whose breaks are kept at most; past that the kept ones are dropped
// and worked out again as they come on screen.
constexpr std::size_t kSpezzatureTenute = 4096;

bool Spazio(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool FineCampo(QChar c)
{
    return c == u':' || c == u';' || c == u',' || c == u')' || c == u']';
}

}  // namespace

std::vector<qsizetype> Pannello::Spezza(QStringView riga, qsizetype colonne)
{
    colonne = std::max<qsizetype>(colonne, 1);
    std::vector<qsizetype> inizi;
    qsizetype da = 0;
    const qsizetype n = riga.size();
    while (n - da > colonne) {
        const qsizetype limite = da + colonne;
        qsizetype taglio = -1;
        // A blank right after the width goes with the line (it shows nothing).
        if (Spazio(riga[limite]))
            taglio = limite + 1;
        for (qsizetype q = limite; taglio < 0 && q > da + 1; --q)
            if (Spazio(riga[q - 1]))
                taglio = q;
        for (qsizetype q = limite; taglio < 0 && q > da + 1; --q)
            if (FineCampo(riga[q - 1]))
                taglio = q;
        if (taglio < 0)
            taglio = limite;
        if (taglio >= n)
            break;
        inizi.push_back(taglio);
        da = taglio;
    }
    return inizi;
}

void Pannello::ImpostaACapo(bool aCapo)
{
    if (aCapo == aCapo_)
        return;
    aCapo_ = aCapo;
    sottoriga_ = 0;
    spezzature_.clear();
    setHorizontalScrollBarPolicy(aCapo ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    horizontalScrollBar()->setValue(0);
    AggiornaBarre();
    viewport()->update();
}

qreal Pannello::Cella() const
{
    return QFontMetricsF(font()).horizontalAdvance(u'0');
}

int Pannello::AltezzaRiga() const
{
    return std::max(1, fontMetrics().lineSpacing());
}

int Pannello::RigheIntere() const
{
    return std::max(1, (viewport()->height() - 2 * kMargine) / AltezzaRiga());
}

qint64 Pannello::PrimaRiga() const
{
    return verticalScrollBar()->value();
}

qsizetype Pannello::Colonne() const
{
    return std::max<qsizetype>(1, qsizetype((viewport()->width() - 2 * kMargine) / Cella()));
}

// ---------------------------------------------------------------------------
// Lines

const std::vector<qint64> &Pannello::Spezzature(qint64 riga) const
{
    static const std::vector<qint64> nessuna;
    if (!aCapo_)
        return nessuna;
    const qsizetype colonne = Colonne();
    if (tagliSpezzature_ != testo_.Tagli() || colonneSpezzature_ != colonne ||
        spezzature_.size() >= kSpezzatureTenute) {
        spezzature_.clear();
        tagliSpezzature_ = testo_.Tagli();
        colonneSpezzature_ = colonne;
    }
    const qint64 inizio = testo_.Inizio(riga);
    const qint64 fine = testo_.Fine(riga);
    const auto chiave = std::pair(inizio, fine);
    if (const auto trovata = spezzature_.find(chiave); trovata != spezzature_.end())
        return trovata->second;
    std::vector<qint64> assolute;
    // A row no longer than a line needs no copy.
    if (fine - inizio > colonne) {
        const QString testo = testo_.Copia(inizio, fine);
        for (const qsizetype inizioLinea : Spezza(testo, colonne))
            assolute.push_back(inizio + inizioLinea);
    }
    return spezzature_.emplace(chiave, std::move(assolute)).first->second;
}

qint64 Pannello::LineeDi(qint64 riga) const
{
    return qint64(Spezzature(riga).size()) + 1;
}

Pannello::Linea Pannello::LineaDi(qint64 riga, qint64 posizione) const
{
    const std::vector<qint64> &inizi = Spezzature(riga);
    return {riga, qint64(std::upper_bound(inizi.begin(), inizi.end(), posizione) - inizi.begin())};
}

Pannello::Linea Pannello::Sposta(Linea da, qint64 quante) const
{
    Linea l{std::clamp<qint64>(da.riga, 0, Conta() - 1), 0};
    l.linea = std::clamp<qint64>(da.linea, 0, LineeDi(l.riga) - 1);
    if (!aCapo_) {
        l.riga = std::clamp<qint64>(l.riga + quante, 0, Conta() - 1);
        return l;
    }
    while (quante > 0) {
        const qint64 restano = LineeDi(l.riga) - 1 - l.linea;
        if (quante <= restano) {
            l.linea += quante;
            break;
        }
        if (l.riga + 1 >= Conta()) {
            l.linea += restano;
            break;
        }
        quante -= restano + 1;
        ++l.riga;
        l.linea = 0;
    }
    while (quante < 0) {
        if (-quante <= l.linea) {
            l.linea += quante;
            break;
        }
        if (l.riga == 0) {
            l.linea = 0;
            break;
        }
        quante += l.linea + 1;
        --l.riga;
        l.linea = LineeDi(l.riga) - 1;
    }
    return l;
}

Pannello::Linea Pannello::Cima() const
{
    const qint64 riga = std::min(PrimaRiga(), Conta() - 1);
    return {riga, std::clamp<qint64>(sottoriga_, 0, LineeDi(riga) - 1)};
}

Pannello::Linea Pannello::CimaMassima() const
{
    const qint64 ultima = Conta() - 1;
    return Sposta({ultima, LineeDi(ultima) - 1}, -(RigheIntere() - 1));
}

void Pannello::ImpostaCima(Linea cima)
{
    cima = std::min(cima, CimaMassima());
    spostaCima_ = true;
    verticalScrollBar()->setValue(InIntervallo(cima.riga));
    spostaCima_ = false;
    sottoriga_ = PrimaRiga() == cima.riga ? cima.linea : 0;
    viewport()->update();
}

qint64 Pannello::DallaCima(Linea linea, qint64 entro) const
{
    const Linea cima = Cima();
    if (linea < cima)
        return -1;
    if (!aCapo_)
        return linea.riga - cima.riga <= entro ? linea.riga - cima.riga : -1;
    qint64 distanza = 0;
    for (Linea l = cima; distanza <= entro; ++distanza) {
        if (l == linea)
            return distanza;
        const Linea dopo = Sposta(l, 1);
        if (dopo == l)
            break;
        l = dopo;
    }
    return -1;
}

void Pannello::AggiornaBarre()
{
    const int intere = RigheIntere();
    QScrollBar *verticale = verticalScrollBar();
    const bool interno = spostaCima_;
    spostaCima_ = true;  // a range that moves the value keeps the line within the row
    if (aCapo_) {
        verticale->setRange(0, InIntervallo(CimaMassima().riga));
        // A page of rows, at most as many as a screen holds.
        verticale->setPageStep(std::max(1, intere / int(std::max<qint64>(1, LineeDi(Cima().riga)))));
    } else {
        verticale->setRange(0, InIntervallo(Conta() - intere));
        verticale->setPageStep(intere);
    }
    verticale->setSingleStep(1);
    spostaCima_ = interno;

    QScrollBar *orizzontale = horizontalScrollBar();
    if (aCapo_) {
        orizzontale->setRange(0, 0);
        return;
    }
    const qreal cella = Cella();
    const qreal larghezza = (piuLunga_ + 1) * cella + 2 * kMargine;
    orizzontale->setRange(0, InIntervallo(qint64(std::ceil(larghezza)) - viewport()->width()));
    orizzontale->setPageStep(std::max(1, viewport()->width()));
    orizzontale->setSingleStep(std::max(1, int(std::ceil(cella))));
}

void Pannello::scrollContentsBy(int, int)
{
    // The scroll bar moved by the operator shows its row from the top.
    if (!spostaCima_)
        sottoriga_ = 0;
    viewport()->update();
}

void Pannello::wheelEvent(QWheelEvent *evento)
{
    if (!aCapo_) {
        QAbstractScrollArea::wheelEvent(evento);
        return;
    }
    // A notch is 120; each scrolls the lines the system asks for.
    rotella_ -= qreal(evento->angleDelta().y()) / 120 * QApplication::wheelScrollLines();
    const auto linee = qint64(rotella_);
    rotella_ -= qreal(linee);
    if (linee != 0)
        ImpostaCima(Sposta(Cima(), linee));
    evento->accept();
}

// ---------------------------------------------------------------------------
// Lines on screen and positions

Pannello::Pezzo Pannello::PezzoDi(Linea linea) const
{
    const qint64 riga = linea.riga;
    if (aCapo_) {
        const std::vector<qint64> &inizi = Spezzature(riga);
        const auto i = std::size_t(std::clamp<qint64>(linea.linea, 0, qint64(inizi.size())));
        Pezzo pezzo;
        pezzo.da = i == 0 ? testo_.Inizio(riga) : inizi[i - 1];
        pezzo.a = i < inizi.size() ? inizi[i] : testo_.Fine(riga);
        pezzo.x = kMargine;
        return pezzo;
    }
    const qint64 inizio = testo_.Inizio(riga);
    const qint64 fine = testo_.Fine(riga);
    const qreal cella = Cella();
    const int scostamento = horizontalScrollBar()->value();
    // One column more on the left: its end may show in the margin.
    const auto nascoste = std::max<qint64>(0, qint64(scostamento / cella) - 1);
    const auto colonne = qint64(viewport()->width() / cella) + 2;
    Pezzo pezzo;
    pezzo.da = std::min(fine, inizio + nascoste);
    // Twice the columns in view: control pictures may be narrower than a cell.
    pezzo.a = std::min(fine, pezzo.da + 2 * colonne + 16);
    pezzo.x = kMargine + qreal(pezzo.da - inizio) * cella - scostamento;
    return pezzo;
}

std::shared_ptr<const QTextLayout> Pannello::Disposizione(const Pezzo &pezzo) const
{
    if (tagliDisposte_ != testo_.Tagli()) {
        disposte_.clear();
        tagliDisposte_ = testo_.Tagli();
    }
    const auto chiave = std::pair(pezzo.da, pezzo.a);
    if (const auto trovata = disposte_.find(chiave); trovata != disposte_.end())
        return trovata->second;

    QString vista = testo_.Copia(pezzo.da, pezzo.a);
    InFigure(vista);
    auto layout = std::make_shared<QTextLayout>(vista, font());
    QTextOption opzioni;
    opzioni.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(opzioni);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine linea = layout->createLine();
    if (linea.isValid())
        linea.setPosition(QPointF(0, 0));
    layout->endLayout();
    disposte_.emplace(chiave, layout);
    return layout;
}

qint64 Pannello::PosizioneIn(QPointF punto) const
{
    const qint64 sotto = qint64(std::floor((punto.y() - kMargine) / AltezzaRiga()));
    const Linea linea = Sposta(Cima(), sotto);
    const qint64 riga = linea.riga;
    const qint64 inizio = testo_.Inizio(riga);
    const qint64 fine = testo_.Fine(riga);
    const Pezzo pezzo = PezzoDi(linea);
    const qreal x = punto.x() - pezzo.x;
    const qreal cella = Cella();
    if (x < 0)  // left of the laid-out part: count cells
        return std::max(inizio, pezzo.da - qint64(std::floor(-x / cella + 0.5)));
    const QTextLine testo = Disposizione(pezzo)->lineAt(0);
    if (!aCapo_ && x > testo.naturalTextWidth() && pezzo.a < fine)
        return std::min(fine, pezzo.a + qint64(std::floor((x - testo.naturalTextWidth()) / cella + 0.5)));
    const qint64 dove = pezzo.da + testo.xToCursor(x);
    // Past the end of a wrapped line that is not its row's last: its last
    // character, not the next line's first.
    return pezzo.a < fine && dove >= pezzo.a ? std::max(pezzo.da, pezzo.a - 1) : dove;
}

QRect Pannello::RettangoloDi(qint64 posizione) const
{
    const qint64 assoluto = testo_.Origine() + posizione;
    if (posizione < 0 || assoluto > testo_.Termine())
        return QRect();
    const qint64 riga = testo_.RigaDi(assoluto);
    const qint64 dove = std::min(assoluto, testo_.Fine(riga));
    const Linea linea = LineaDi(riga, dove);
    const qint64 sotto = DallaCima(linea, RigheIntere());
    if (sotto < 0)
        return QRect();
    const Pezzo pezzo = PezzoDi(linea);
    if (dove < pezzo.da || dove > pezzo.a)
        return QRect();
    const QTextLine testo = Disposizione(pezzo)->lineAt(0);
    const qreal sinistra = pezzo.x + testo.cursorToX(int(dove - pezzo.da));
    const qreal destra = dove < pezzo.a ? pezzo.x + testo.cursorToX(int(dove - pezzo.da + 1)) : sinistra + Cella();
    const qreal y = kMargine + qreal(sotto) * AltezzaRiga();
    return QRectF(sinistra, y, destra - sinistra, AltezzaRiga()).toAlignedRect();
}

qint64 Pannello::PosizioneSotto(qint64 posizione, qint64 linee) const
{
    const qint64 riga = std::min(testo_.RigaDi(posizione), Conta() - 1);
    const qint64 dove = std::min(posizione, testo_.Fine(riga));
    const Linea da = LineaDi(riga, dove);
    const qint64 colonna = dove - PezzoDi(da).da;
    const Linea a = Sposta(da, linee);
    const qint64 inizio = aCapo_ ? PezzoDi(a).da : testo_.Inizio(a.riga);
    const qint64 fine = testo_.Fine(a.riga);
    qint64 limite = fine;
    if (aCapo_) {
        const Pezzo pezzo = PezzoDi(a);
        // A wrapped line that is not the row's last ends before the next one.
        limite = pezzo.a < fine ? std::max(pezzo.da, pezzo.a - 1) : fine;
    }
    return std::min(inizio + colonna, limite);
}

void Pannello::RendiVisibile(qint64 posizione)
{
    const qint64 riga = std::min(testo_.RigaDi(posizione), Conta() - 1);
    const Linea linea = LineaDi(riga, std::min(posizione, testo_.Fine(riga)));
    const int intere = RigheIntere();
    if (linea < Cima())
        ImpostaCima(linea);
    else if (DallaCima(linea, intere - 1) < 0)
        ImpostaCima(Sposta(linea, -(intere - 1)));

    if (aCapo_)
        return;
    const qreal cella = Cella();
    const qint64 colonna = std::min(posizione, testo_.Fine(riga)) - testo_.Inizio(riga);
    const qreal x = qreal(colonna) * cella;
    QScrollBar *orizzontale = horizontalScrollBar();
    const int larghezza = viewport()->width() - 2 * kMargine;
    if (x < orizzontale->value())
        orizzontale->setValue(int(x));
    else if (x + cella > orizzontale->value() + larghezza)
        orizzontale->setValue(int(std::ceil(x + cella - larghezza)));
}
