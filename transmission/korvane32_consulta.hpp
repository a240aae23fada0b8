#pragma once
// The exports of the transmission library that ask the reception service
// something other than a declaration: its date and time, the version text of
// the validation components, and the validators' code tables.
#include <ctime>

extern "C" {

// The service's date and time (and, when `versao` is given, its 512-byte
// version text), kept for ten hours unless `forcar` is 1. `erro` takes 16
// bytes. Answers 200 when `hora` was written, else 1004, 1005, 1009, 1011,
// 1012, 1500 or a socket error number.
int KVVersaoDataHora(char* versao, std::time_t* hora, int forcar, char* erro);
int KVVERSAODATAHORA(char* versao, std::time_t* hora, int forcar, char* erro);

// KVVersaoDataHora for the time alone.
int KVDataHora(std::time_t* hora);
int KVDATAHORA(std::time_t* hora);

// Downloads the code table `nome_remoto` from the service's web server into
// `caminho_local`, in a modal progress dialog. Answers 200 when the file was
// replaced; another HTTP status, 2000 (cancelled), an Internet error number
// or a file error's cause leave the file as it was.
int KVAtualizaTabelaCodigos(const char* nome_remoto, const char* caminho_local);
int KVATUALIZATABELACODIGOS(const char* nome_remoto, const char* caminho_local);

}
