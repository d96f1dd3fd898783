#pragma once

// A pre-registration has no local row; once acknowledged, its outbox entry keeps no password.
void registerPreinscriptionLocalRows();
