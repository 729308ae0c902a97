#pragma once
// A window built at its first use rather than with the main window, so that
// the main window shows sooner: the first look through it (->, or taken as a
// pointer) builds it.  It belongs to the main window as any child does.

#include <functional>
#include <utility>

template <class Finestra>
class FinestraAlBisogno {
public:
    explicit FinestraAlBisogno(std::function<Finestra *()> costruisci) : costruisci_(std::move(costruisci)) {}
    FinestraAlBisogno(const FinestraAlBisogno &) = delete;
    FinestraAlBisogno &operator=(const FinestraAlBisogno &) = delete;

    Finestra *get() const
    {
        if (!finestra_)
            finestra_ = costruisci_();
        return finestra_;
    }
    Finestra *operator->() const { return get(); }
    operator Finestra *() const { return get(); }
    // Whether it has been built yet.
    bool Costruita() const { return finestra_ != nullptr; }

private:
    std::function<Finestra *()> costruisci_;
    mutable Finestra *finestra_ = nullptr;
};
