#pragma once
// O tipo de destino ou de origem de um conjunto: disquete (com os avisos de
// troca), pasta de uma unidade fixa ou de rede, ou arquivo simples. Cada uma
// sabe criar um volume para gravar e abrir um volume para ler, conversando
// com o usuário quando um volume falta.
#include "packaging/compressor/motor.hpp"

#include <string>

namespace qnd::compressor {

class Midia {
public:
    virtual ~Midia() = default;

    // Cria o volume n (no arquivo do motor). false: falhou ou foi cancelado.
    virtual bool criar(MotorCompressao& motor, int numero) = 0;
    // Abre o volume n para ler, pedindo-o ao usuário quando falta.
    virtual bool abrir_leitura(MotorCompressao& motor, int numero) = 0;

    // Depois de gravar o conjunto: o volume 1 de novo, para reescrever o seu começo.
    bool reabrir_primeiro(MotorCompressao& motor, int volumes);
    // Depois de ler vários volumes: pede o volume 1 de volta na unidade.
    bool pedir_primeiro(MotorCompressao& motor);

    virtual bool disquete() const { return false; }

protected:
    // "Por favor, insira o volume ..." (removível) ou "Por favor, copie o
    // volume ..." (pasta); Cancelar cancela.
    static bool pedir_volume(const MotorCompressao& motor, int numero);
    static bool aviso_fora_de_sequencia(int numero);
    // O laço de leitura comum; `pedir_antes` pede o volume antes da primeira tentativa.
    bool abrir_com_avisos(MotorCompressao& motor, int numero, bool pedir_antes);
    // Na primeira tentativa sem volume, o erro é mostrado e a leitura para (true),
    // ou se pede o volume de novo (false).
    virtual bool desiste_sem_volume(const MotorCompressao& motor, int numero) const = 0;
    virtual void mostrar_sem_volume(int erro, const Caminho& caminho) const = 0;
};

class MidiaDisquete : public Midia {
public:
    explicit MidiaDisquete(bool exige_vazio) : exige_vazio_(exige_vazio) {}
    bool criar(MotorCompressao& motor, int numero) override;
    bool abrir_leitura(MotorCompressao& motor, int numero) override;
    bool disquete() const override { return true; }

private:
    bool desiste_sem_volume(const MotorCompressao&, int) const override { return false; }
    void mostrar_sem_volume(int, const Caminho&) const override {}
    bool exige_vazio_;
};

class MidiaPasta : public Midia {
public:
    bool criar(MotorCompressao& motor, int numero) override;
    bool abrir_leitura(MotorCompressao& motor, int numero) override;

private:
    bool desiste_sem_volume(const MotorCompressao& motor, int numero) const override;
    void mostrar_sem_volume(int erro, const Caminho& caminho) const override;
};

class MidiaSimples : public Midia {
public:
    bool criar(MotorCompressao& motor, int numero) override;
    bool abrir_leitura(MotorCompressao& motor, int numero) override;

private:
    bool desiste_sem_volume(const MotorCompressao&, int numero) const override { return numero == 1; }
    void mostrar_sem_volume(int, const Caminho&) const override {}
};

// Cria o arquivo do volume n num volume que não é disquete.
bool criar_em_pasta(MotorCompressao& motor, int numero);

}  // namespace qnd::compressor
