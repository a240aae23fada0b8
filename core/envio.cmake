# The send pipeline for declaration-producing programs and its exports. Its
# tests run against the reception server and a second build of the
# transmission library, so they are declared with the tools, in
# core/tests/envio.
target_sources(qnd_core PRIVATE envio.cpp)
target_sources(Dravenol PRIVATE exportacoes_envio.cpp)
