#pragma once
// The exports of the transmission library, as its callers see them.

extern "C" {

// The environment type of this build: 0 production, 1 and 2 development,
// 3 a test on production, 4 homologation.
int KVVersaoQuendaloft();
int KVVERSAOQUENDALOFT();

}
