#pragma once
// The exports of the origin setup library, as an installer sees them.
extern "C" {

// Asks a bank, tax-office or self-service installation for its origin code
// and stores it in Qnd-lft.ini: 1 when a code was stored, 0 when cancelled,
// when the installation's origin needs no code, or when no dialog can be
// shown (no graphical desktop).
int CadastrarOrigem();
int CADASTRARORIGEM();

// 1 when a top-level window titled with one of the '&'-separated titles is
// open, else 0.
int CheckQuendaloftActive(const char* titulos);
int CHECKQUENDALOFTACTIVE(const char* titulos);

}
