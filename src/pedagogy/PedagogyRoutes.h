#pragma once

// Registers the pedagogy views: "/pedagogie", "/examens", "/bulletins", "/certificats", "/conseils-classe",
// "/cahier-texte", "/plan-classe", "/emargement", "/fiche-classe". None checks the role: the menu decides.
void registerPedagogyRoutes();
