#include "Captions.h"

namespace ambimint {
namespace {

constexpr std::array<MainColumn, kLanguageCount> kMain = {{
    {
        "Not a valid value.",
        "&File", "E&xit", "&Edit", "&Copy", "Copy &rounded value", "&Language", "&Help", "L&icense",
        "&About...",
        "A&mount", "C&alculate", "Copy", "Currency", "Value", "Rounded",
        "E&uro", "Au&strian Schilling (ATS)", "&Belgian Franc (BEF)", "German Mar&k (DEM)",
        "S&panish Peseta (ESP)", "F&innish Mark (FIM)", "F&rench Franc (FRF)", "Irish Pou&nd (IEP)",
        "I&talian Lire (ITL)", "Luxemb&ourg Franc (LUF)", "&Dutch Guilder (NLG)",
        "Portu&gese Escudo (PTE)",
    },
    {
        "Ongeldige waarde.",
        "&Bestand", "&Afsluiten", "Be&werken", "&Kopiëren", "Kopieer af&ronding", "&Taal", "&Help",
        "&Licentie", "&Info",
        "Be&drag", "Be&reken", "Kopieer", "Munteenheid", "Waarde", "Afgerond",
        "&Euro", "&Oostenrijkse Schilling (ATS)", "Be&lgische Frank (BEF)", "D&uitse Mar&k (DEM)",
        "&Spaanse Peseta (ESP)", "&Finse Mark (FIM)", "Fr&anse Frank (FRF)", "&Ierse Pond (IEP)",
        "Italiaa&nse Lire (ITL)", "Lu&xemburgse Frank (LUF)", "Nederlandse &Gulden (NLG)",
        "&Portugese Escudo (PTE)",
    },
    {
        "Ungültiger Wert.",
        "&Datei", "&Beenden", "&Bearbeiten", "&Kopieren", "Kopiere abge&rundeten Wert", "&Sprache",
        "&?", "&Lizenz", "&Info",
        "Be&trag", "Be&rechne", "Kopiere", "Münzeinheit", "Wert", "Abgerundet",
        "&Euro", "Österrei&chischer Schilling (ATS)", "Be&lgischer Franc (BEF)",
        "De&utsche Mar&k (DEM)", "S&panische Peseta (ESP)", "&Finnische Mark (FIM)",
        "Fr&anzösischer Franc (FRF)", "&Irisches Pfund (IEP)", "Italie&nische Lira (ITL)",
        "Lu&xemburgischer Franc (LUF)", "Niederländischer &Gulden (NLG)",
        "P&ortugisischer Escudo (PTE)",
    },
    {
        "Valeur incorrecte.",
        "&Fichier", "&Quitter", "&Editer", "&Copier", "Copier &valeur arrondie", "&Langue", "&Aide",
        "L&icense", "A &propos...",
        "&Montant", "&Calculer", "Copier", "Unité monétaire", "Valeur", "Arrondie",
        "E&uro", "&Schilling autrichien (ATS)", "F&ranc belge (BEF)", "Mar&k allemand (DEM)",
        "&Peseta espagnole (ESP)", "Mark f&inlandais (FIM)", "Fra&nc français (FRF)",
        "Li&vre irlandaise (IEP)", "Lire i&talienne (ITL)", "Franc lu&xembourgeois (LUF)",
        "&Gulden néerlandais (NLG)", "Escu&do portugais (PTE)",
    },
}};

constexpr std::array<AboutColumn, kLanguageCount> kAbout = {{
    {"About Ambimint", "Translation:", "This software may be copied freely.",
     "Physical memory available to Windows:", "System resources:"},
    {"Info", "Vertaling:", "Dit programma mag vrij verspreid worden.", "Fysiek beschikbaar geheugen:",
     "Systeembronnen:"},
    {"Info", "Übersetzung:", "Dieses Programm darf kopiert werden.", "Verfügbar realer Speicher:",
     "Systemressourcen:"},
    {"A propos d'Ambimint", "Traduction:", "Ce programme peut être distribué librement.",
     "Mémoire physique disponible:", "Ressources système:"},
}};

constexpr std::array<PageColumn, kLanguageCount> kPage = {{
    {"Decimal symbol"}, {"Decimaalteken"}, {"Dezimaltrennzeichen"}, {"Symbole décimal"},
}};

constexpr std::array<const char*, kLanguageCount> kLanguageItems = {
    "&English", "&Nederlands", "&Deutsch", "F&rançais"};

constexpr std::array<SupportColumn, kLanguageCount> kSupport = {{
    {"Currency of the amount", "Value %1; rounded %2",
     "The settings file %1 could not be read as settings. It has been kept as %2, and a new settings file "
     "has been written."},
    {"Munteenheid van het bedrag", "Waarde %1; afgerond %2",
     "Het instellingenbestand %1 kon niet als instellingen worden gelezen. Het is bewaard als %2, en er is "
     "een nieuw instellingenbestand geschreven."},
    {"Münzeinheit des Betrags", "Wert %1; abgerundet %2",
     "Die Einstellungsdatei %1 konnte nicht als Einstellungen gelesen werden. Sie wurde als %2 aufbewahrt, "
     "und eine neue Einstellungsdatei wurde geschrieben."},
    {"Unité monétaire du montant", "Valeur %1 ; arrondie %2",
     "Le fichier de paramètres %1 n'a pas pu être lu comme paramètres. Il a été conservé sous le nom %2, et "
     "un nouveau fichier de paramètres a été écrit."},
}};

} // namespace

const MainColumn& MainCaptions(int language) { return kMain.at(static_cast<size_t>(language)); }

const AboutColumn& AboutCaptions(int language) { return kAbout.at(static_cast<size_t>(language)); }

const PageColumn& PageCaptions(int language) { return kPage.at(static_cast<size_t>(language)); }

const char* LanguageItemCaption(int language) { return kLanguageItems.at(static_cast<size_t>(language)); }
const SupportColumn& SupportCaptions(int language) { return kSupport.at(static_cast<size_t>(language)); }

const char* DesignCaption(MainCaption row)
{
    return row == capAmount ? "A&mount:" : kMain[English][static_cast<size_t>(row)];
}

} // namespace ambimint
