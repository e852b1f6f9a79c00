#include "locale/iso639.h"

#include <cstring>

#include <QMutex>
#include <QMutexLocker>

#include "hooks/settingssource.h"

namespace
{

struct Iso639Name
{
    const char *m_code;
    const char *m_name;
};

struct Iso639Pair
{
    const char *m_from;
    const char *m_to;
};

// ISO 639-2 as it stood while scc, scr and mol were current: one row per
// bibliographic code, plus the table's own rows nar, qaa and qtz.

const Iso639Name kEnglishNames[] =
{
    { "aar", "Afar" },
    { "abk", "Abkhazian" },
    { "ace", "Achinese" },
    { "ach", "Acoli" },
    { "ada", "Adangme" },
    { "ady", "Adyghe; Adygei" },
    { "afa", "Afro-Asiatic (Other)" },
    { "afh", "Afrihili" },
    { "afr", "Afrikaans" },
    { "aka", "Akan" },
    { "akk", "Akkadian" },
    { "alb", "Albanian" },
    { "ale", "Aleut" },
    { "alg", "Algonquian languages" },
    { "amh", "Amharic" },
    { "ang", "Old English (ca.450-1100)" },
    { "apa", "Apache languages" },
    { "ara", "Arabic" },
    { "arc", "Aramaic" },
    { "arg", "Aragonese" },
    { "arm", "Armenian" },
    { "arn", "Araucanian" },
    { "arp", "Arapaho" },
    { "art", "Artificial (Other)" },
    { "arw", "Arawak" },
    { "asm", "Assamese" },
    { "ast", "Asturian; Bable" },
    { "ath", "Athapascan languages" },
    { "aus", "Australian languages" },
    { "ava", "Avaric" },
    { "ave", "Avestan" },
    { "awa", "Awadhi" },
    { "aym", "Aymara" },
    { "aze", "Azerbaijani" },
    { "bad", "Banda" },
    { "bai", "Bamileke languages" },
    { "bak", "Bashkir" },
    { "bal", "Baluchi" },
    { "bam", "Bambara" },
    { "ban", "Balinese" },
    { "baq", "Basque" },
    { "bas", "Basa" },
    { "bat", "Baltic (Other)" },
    { "bej", "Beja" },
    { "bel", "Belarusian" },
    { "bem", "Bemba" },
    { "ben", "Bengali" },
    { "ber", "Berber (Other)" },
    { "bho", "Bhojpuri" },
    { "bih", "Bihari" },
    { "bik", "Bikol" },
    { "bin", "Bini" },
    { "bis", "Bislama" },
    { "bla", "Siksika" },
    { "bnt", "Bantu (Other)" },
    { "bos", "Bosnian" },
    { "bra", "Braj" },
    { "bre", "Breton" },
    { "btk", "Batak (Indonesia)" },
    { "bua", "Buriat" },
    { "bug", "Buginese" },
    { "bul", "Bulgarian" },
    { "bur", "Burmese" },
    { "byn", "Blin; Bilin" },
    { "cad", "Caddo" },
    { "cai", "Central American Indian (Other)" },
    { "car", "Carib" },
    { "cat", "Catalan; Valencian" },
    { "cau", "Caucasian (Other)" },
    { "ceb", "Cebuano" },
    { "cel", "Celtic (Other)" },
    { "cha", "Chamorro" },
    { "chb", "Chibcha" },
    { "che", "Chechen" },
    { "chg", "Chagatai" },
    { "chi", "Chinese" },
    { "chk", "Chuukese" },
    { "chm", "Mari" },
    { "chn", "Chinook jargon" },
    { "cho", "Choctaw" },
    { "chp", "Chipewyan" },
    { "chr", "Cherokee" },
    { "chu", "Church Slavic; Old Slavonic; Church Slavonic; Old Bulgarian; Old Church Slavonic" },
    { "chv", "Chuvash" },
    { "chy", "Cheyenne" },
    { "cmc", "Chamic languages" },
    { "cop", "Coptic" },
    { "cor", "Cornish" },
    { "cos", "Corsican" },
    { "cpe", "Creoles and pidgins, English based (Other)" },
    { "cpf", "Creoles and pidgins, French-based (Other)" },
    { "cpp", "Creoles and pidgins, Portuguese-based (Other)" },
    { "cre", "Cree" },
    { "crh", "Crimean Tatar; Crimean Turkish" },
    { "crp", "Creoles and pidgins (Other)" },
    { "csb", "Kashubian" },
    { "cus", "Cushitic (Other)" },
    { "cze", "Czech" },
    { "dak", "Dakota" },
    { "dan", "Danish" },
    { "dar", "Dargwa" },
    { "day", "Dayak" },
    { "del", "Delaware" },
    { "den", "Slave (Athapascan)" },
    { "dgr", "Dogrib" },
    { "din", "Dinka" },
    { "div", "Divehi" },
    { "doi", "Dogri" },
    { "dra", "Dravidian (Other)" },
    { "dsb", "Lower Sorbian" },
    { "dua", "Duala" },
    { "dum", "Middle Dutch (ca.1050-1350)" },
    { "dut", "Dutch; Flemish" },
    { "dyu", "Dyula" },
    { "dzo", "Dzongkha" },
    { "efi", "Efik" },
    { "egy", "Egyptian (Ancient)" },
    { "eka", "Ekajuk" },
    { "elx", "Elamite" },
    { "eng", "English" },
    { "enm", "Middle English (1100-1500)" },
    { "epo", "Esperanto" },
    { "est", "Estonian" },
    { "ewe", "Ewe" },
    { "ewo", "Ewondo" },
    { "fan", "Fang" },
    { "fao", "Faroese" },
    { "fat", "Fanti" },
    { "fij", "Fijian" },
    { "fin", "Finnish" },
    { "fiu", "Finno-Ugrian (Other)" },
    { "fon", "Fon" },
    { "fre", "French" },
    { "frm", "Middle French (ca.1400-1800)" },
    { "fro", "Old French (842-ca.1400)" },
    { "fry", "Frisian" },
    { "ful", "Fulah" },
    { "fur", "Friulian" },
    { "gaa", "Ga" },
    { "gay", "Gayo" },
    { "gba", "Gbaya" },
    { "gem", "Germanic (Other)" },
    { "geo", "Georgian" },
    { "ger", "German" },
    { "gez", "Geez" },
    { "gil", "Gilbertese" },
    { "gla", "Gaelic; Scottish Gaelic" },
    { "gle", "Irish" },
    { "glg", "Gallegan" },
    { "glv", "Manx" },
    { "gmh", "Middle High German (ca.1050-1500)" },
    { "goh", "Old High German (ca.750-1050)" },
    { "gon", "Gondi" },
    { "gor", "Gorontalo" },
    { "got", "Gothic" },
    { "grb", "Grebo" },
    { "grc", "Greek, Ancient (to 1453)" },
    { "gre", "Greek, Modern (1453-)" },
    { "grn", "Guarani" },
    { "guj", "Gujarati" },
    { "gwi", "Gwich'in" },
    { "hai", "Haida" },
    { "hat", "Haitian; Haitian Creole" },
    { "hau", "Hausa" },
    { "haw", "Hawaiian" },
    { "heb", "Hebrew" },
    { "her", "Herero" },
    { "hil", "Hiligaynon" },
    { "him", "Himachali" },
    { "hin", "Hindi" },
    { "hit", "Hittite" },
    { "hmn", "Hmong" },
    { "hmo", "Hiri Motu" },
    { "hsb", "Upper Sorbian" },
    { "hun", "Hungarian" },
    { "hup", "Hupa" },
    { "iba", "Iban" },
    { "ibo", "Igbo" },
    { "ice", "Icelandic" },
    { "ido", "Ido" },
    { "iii", "Sichuan Yi" },
    { "ijo", "Ijo" },
    { "iku", "Inuktitut" },
    { "ile", "Interlingue" },
    { "ilo", "Iloko" },
    { "ina", "Interlingua" },
    { "inc", "Indic (Other)" },
    { "ind", "Indonesian" },
    { "ine", "Indo-European (Other)" },
    { "inh", "Ingush" },
    { "ipk", "Inupiaq" },
    { "ira", "Iranian (Other)" },
    { "iro", "Iroquoian languages" },
    { "ita", "Italian" },
    { "jav", "Javanese" },
    { "jbo", "Lojban" },
    { "jpn", "Japanese" },
    { "jpr", "Judeo-Persian" },
    { "jrb", "Judeo-Arabic" },
    { "kaa", "Kara-Kalpak" },
    { "kab", "Kabyle" },
    { "kac", "Kachin" },
    { "kal", "Kalaallisut; Greenlandic" },
    { "kam", "Kamba" },
    { "kan", "Kannada" },
    { "kar", "Karen" },
    { "kas", "Kashmiri" },
    { "kau", "Kanuri" },
    { "kaw", "Kawi" },
    { "kaz", "Kazakh" },
    { "kbd", "Kabardian" },
    { "kha", "Khasi" },
    { "khi", "Khoisan (Other)" },
    { "khm", "Khmer" },
    { "kho", "Khotanese" },
    { "kik", "Kikuyu; Gikuyu" },
    { "kin", "Kinyarwanda" },
    { "kir", "Kirghiz" },
    { "kmb", "Kimbundu" },
    { "kok", "Konkani" },
    { "kom", "Komi" },
    { "kon", "Kongo" },
    { "kor", "Korean" },
    { "kos", "Kosraean" },
    { "kpe", "Kpelle" },
    { "krc", "Karachay-Balkar" },
    { "kro", "Kru" },
    { "kru", "Kurukh" },
    { "kua", "Kuanyama; Kwanyama" },
    { "kum", "Kumyk" },
    { "kur", "Kurdish" },
    { "kut", "Kutenai" },
    { "lad", "Ladino" },
    { "lah", "Lahnda" },
    { "lam", "Lamba" },
    { "lao", "Lao" },
    { "lat", "Latin" },
    { "lav", "Latvian" },
    { "lez", "Lezghian" },
    { "lim", "Limburgan; Limburger; Limburgish" },
    { "lin", "Lingala" },
    { "lit", "Lithuanian" },
    { "lol", "Mongo" },
    { "loz", "Lozi" },
    { "ltz", "Luxembourgish; Letzeburgesch" },
    { "lua", "Luba-Lulua" },
    { "lub", "Luba-Katanga" },
    { "lug", "Ganda" },
    { "lui", "Luiseno" },
    { "lun", "Lunda" },
    { "luo", "Luo (Kenya and Tanzania)" },
    { "lus", "Lushai" },
    { "mac", "Macedonian" },
    { "mad", "Madurese" },
    { "mag", "Magahi" },
    { "mah", "Marshallese" },
    { "mai", "Maithili" },
    { "mak", "Makasar" },
    { "mal", "Malayalam" },
    { "man", "Mandingo" },
    { "mao", "Maori" },
    { "map", "Austronesian (Other)" },
    { "mar", "Marathi" },
    { "mas", "Masai" },
    { "may", "Malay" },
    { "mdf", "Moksha" },
    { "mdr", "Mandar" },
    { "men", "Mende" },
    { "mga", "Middle Irish (900-1200)" },
    { "mic", "Micmac" },
    { "min", "Minangkabau" },
    { "mis", "Miscellaneous languages" },
    { "mkh", "Mon-Khmer (Other)" },
    { "mlg", "Malagasy" },
    { "mlt", "Maltese" },
    { "mnc", "Manchu" },
    { "mni", "Manipuri" },
    { "mno", "Manobo languages" },
    { "moh", "Mohawk" },
    { "mol", "Moldavian" },
    { "mon", "Mongolian" },
    { "mos", "Mossi" },
    { "mul", "Multiple languages" },
    { "mun", "Munda languages" },
    { "mus", "Creek" },
    { "mwr", "Marwari" },
    { "myn", "Mayan languages" },
    { "myv", "Erzya" },
    { "nah", "Nahuatl" },
    { "nai", "North American Indian" },
    { "nap", "Neapolitan" },
    { "nar", "Narrative" },
    { "nau", "Nauru" },
    { "nav", "Navajo; Navaho" },
    { "nbl", "Ndebele, South; South Ndebele" },
    { "nde", "Ndebele, North; North Ndebele" },
    { "ndo", "Ndonga" },
    { "nds", "Low German; Low Saxon" },
    { "nep", "Nepali" },
    { "new", "Nepal Bhasa; Newari" },
    { "nia", "Nias" },
    { "nic", "Niger-Kordofanian (Other)" },
    { "niu", "Niuean" },
    { "nno", "Norwegian Nynorsk" },
    { "nob", "Norwegian Bokmål" },
    { "nog", "Nogai" },
    { "non", "Old Norse" },
    { "nor", "Norwegian" },
    { "nso", "Northern Sotho" },
    { "nub", "Nubian languages" },
    { "nwc", "Classical Newari; Old Newari" },
    { "nya", "Chichewa; Chewa; Nyanja" },
    { "nym", "Nyamwezi" },
    { "nyn", "Nyankole" },
    { "nyo", "Nyoro" },
    { "nzi", "Nzima" },
    { "oci", "Occitan (post 1500); Provençal" },
    { "oji", "Ojibwa" },
    { "ori", "Oriya" },
    { "orm", "Oromo" },
    { "osa", "Osage" },
    { "oss", "Ossetian; Ossetic" },
    { "ota", "Ottoman Turkish (1500-1928)" },
    { "oto", "Otomian languages" },
    { "paa", "Papuan (Other)" },
    { "pag", "Pangasinan" },
    { "pal", "Pahlavi" },
    { "pam", "Pampanga" },
    { "pan", "Panjabi; Punjabi" },
    { "pap", "Papiamento" },
    { "pau", "Palauan" },
    { "peo", "Old Persian (ca.600-400 B.C.)" },
    { "per", "Persian" },
    { "phi", "Philippine (Other)" },
    { "phn", "Phoenician" },
    { "pli", "Pali" },
    { "pol", "Polish" },
    { "pon", "Pohnpeian" },
    { "por", "Portuguese" },
    { "pra", "Prakrit languages" },
    { "pro", "Old Provençal (to 1500)" },
    { "pus", "Pushto" },
    { "qaa", "Original language" },
    { "qtz", "Reserved for local use" },
    { "que", "Quechua" },
    { "raj", "Rajasthani" },
    { "rap", "Rapanui" },
    { "rar", "Rarotongan" },
    { "roa", "Romance (Other)" },
    { "roh", "Raeto-Romance" },
    { "rom", "Romany" },
    { "rum", "Romanian" },
    { "run", "Rundi" },
    { "rus", "Russian" },
    { "sad", "Sandawe" },
    { "sag", "Sango" },
    { "sah", "Yakut" },
    { "sai", "South American Indian (Other)" },
    { "sal", "Salishan languages" },
    { "sam", "Samaritan Aramaic" },
    { "san", "Sanskrit" },
    { "sas", "Sasak" },
    { "sat", "Santali" },
    { "scc", "Serbian" },
    { "sco", "Scots" },
    { "scr", "Croatian" },
    { "sel", "Selkup" },
    { "sem", "Semitic (Other)" },
    { "sga", "Old Irish (to 900)" },
    { "sgn", "Sign Languages" },
    { "shn", "Shan" },
    { "sid", "Sidamo" },
    { "sin", "Sinhalese" },
    { "sio", "Siouan languages" },
    { "sit", "Sino-Tibetan (Other)" },
    { "sla", "Slavic (Other)" },
    { "slo", "Slovak" },
    { "slv", "Slovenian" },
    { "sma", "Southern Sami" },
    { "sme", "Northern Sami" },
    { "smi", "Sami languages (Other)" },
    { "smj", "Lule Sami" },
    { "smn", "Inari Sami" },
    { "smo", "Samoan" },
    { "sms", "Skolt Sami" },
    { "sna", "Shona" },
    { "snd", "Sindhi" },
    { "snk", "Soninke" },
    { "sog", "Sogdian" },
    { "som", "Somali" },
    { "son", "Songhai" },
    { "sot", "Sotho, Southern" },
    { "spa", "Spanish; Castilian" },
    { "srd", "Sardinian" },
    { "srr", "Serer" },
    { "ssa", "Nilo-Saharan (Other)" },
    { "ssw", "Swati" },
    { "suk", "Sukuma" },
    { "sun", "Sundanese" },
    { "sus", "Susu" },
    { "sux", "Sumerian" },
    { "swa", "Swahili" },
    { "swe", "Swedish" },
    { "syr", "Syriac" },
    { "tah", "Tahitian" },
    { "tai", "Tai (Other)" },
    { "tam", "Tamil" },
    { "tat", "Tatar" },
    { "tel", "Telugu" },
    { "tem", "Timne" },
    { "ter", "Tereno" },
    { "tet", "Tetum" },
    { "tgk", "Tajik" },
    { "tgl", "Tagalog" },
    { "tha", "Thai" },
    { "tib", "Tibetan" },
    { "tig", "Tigre" },
    { "tir", "Tigrinya" },
    { "tiv", "Tiv" },
    { "tkl", "Tokelau" },
    { "tlh", "Klingon; tlhIngan-Hol" },
    { "tli", "Tlingit" },
    { "tmh", "Tamashek" },
    { "tog", "Tonga (Nyasa)" },
    { "ton", "Tonga (Tonga Islands)" },
    { "tpi", "Tok Pisin" },
    { "tsi", "Tsimshian" },
    { "tsn", "Tswana" },
    { "tso", "Tsonga" },
    { "tuk", "Turkmen" },
    { "tum", "Tumbuka" },
    { "tup", "Tupi languages" },
    { "tur", "Turkish" },
    { "tut", "Altaic (Other)" },
    { "tvl", "Tuvalu" },
    { "twi", "Twi" },
    { "tyv", "Tuvinian" },
    { "udm", "Udmurt" },
    { "uga", "Ugaritic" },
    { "uig", "Uighur" },
    { "ukr", "Ukrainian" },
    { "umb", "Umbundu" },
    { "und", "Undetermined" },
    { "urd", "Urdu" },
    { "uzb", "Uzbek" },
    { "vai", "Vai" },
    { "ven", "Venda" },
    { "vie", "Vietnamese" },
    { "vol", "Volapük" },
    { "vot", "Votic" },
    { "wak", "Wakashan languages" },
    { "wal", "Walamo" },
    { "war", "Waray" },
    { "was", "Washo" },
    { "wel", "Welsh" },
    { "wen", "Sorbian languages" },
    { "wln", "Walloon" },
    { "wol", "Wolof" },
    { "xal", "Kalmyk" },
    { "xho", "Xhosa" },
    { "yao", "Yao" },
    { "yap", "Yapese" },
    { "yid", "Yiddish" },
    { "yor", "Yoruba" },
    { "ypk", "Yupik languages" },
    { "zap", "Zapotec" },
    { "zen", "Zenaga" },
    { "zha", "Zhuang; Chuang" },
    { "znd", "Zande" },
    { "zul", "Zulu" },
    { "zun", "Zuni" },
};

const Iso639Pair kTwoLetterCodes[] =
{
    { "aa", "aar" },
    { "ab", "abk" },
    { "ae", "ave" },
    { "af", "afr" },
    { "ak", "aka" },
    { "am", "amh" },
    { "an", "arg" },
    { "ar", "ara" },
    { "as", "asm" },
    { "av", "ava" },
    { "ay", "aym" },
    { "az", "aze" },
    { "ba", "bak" },
    { "be", "bel" },
    { "bg", "bul" },
    { "bh", "bih" },
    { "bi", "bis" },
    { "bm", "bam" },
    { "bn", "ben" },
    { "bo", "tib" },
    { "br", "bre" },
    { "bs", "bos" },
    { "ca", "cat" },
    { "ce", "che" },
    { "ch", "cha" },
    { "co", "cos" },
    { "cr", "cre" },
    { "cs", "cze" },
    { "cu", "chu" },
    { "cv", "chv" },
    { "cy", "wel" },
    { "da", "dan" },
    { "de", "ger" },
    { "dv", "div" },
    { "dz", "dzo" },
    { "ee", "ewe" },
    { "el", "gre" },
    { "en", "eng" },
    { "eo", "epo" },
    { "es", "spa" },
    { "et", "est" },
    { "eu", "baq" },
    { "fa", "per" },
    { "ff", "ful" },
    { "fi", "fin" },
    { "fj", "fij" },
    { "fo", "fao" },
    { "fr", "fre" },
    { "fy", "fry" },
    { "ga", "gle" },
    { "gd", "gla" },
    { "gl", "glg" },
    { "gn", "grn" },
    { "gu", "guj" },
    { "gv", "glv" },
    { "ha", "hau" },
    { "he", "heb" },
    { "hi", "hin" },
    { "ho", "hmo" },
    { "hr", "scr" },
    { "ht", "hat" },
    { "hu", "hun" },
    { "hy", "arm" },
    { "hz", "her" },
    { "ia", "ina" },
    { "id", "ind" },
    { "ie", "ile" },
    { "ig", "ibo" },
    { "ii", "iii" },
    { "ik", "ipk" },
    { "io", "ido" },
    { "is", "ice" },
    { "it", "ita" },
    { "iu", "iku" },
    { "ja", "jpn" },
    { "jv", "jav" },
    { "ka", "geo" },
    { "kg", "kon" },
    { "ki", "kik" },
    { "kj", "kua" },
    { "kk", "kaz" },
    { "kl", "kal" },
    { "km", "khm" },
    { "kn", "kan" },
    { "ko", "kor" },
    { "kr", "kau" },
    { "ks", "kas" },
    { "ku", "kur" },
    { "kv", "kom" },
    { "kw", "cor" },
    { "ky", "kir" },
    { "la", "lat" },
    { "lb", "ltz" },
    { "lg", "lug" },
    { "li", "lim" },
    { "ln", "lin" },
    { "lo", "lao" },
    { "lt", "lit" },
    { "lu", "lub" },
    { "lv", "lav" },
    { "mg", "mlg" },
    { "mh", "mah" },
    { "mi", "mao" },
    { "mk", "mac" },
    { "ml", "mal" },
    { "mn", "mon" },
    { "mo", "mol" },
    { "mr", "mar" },
    { "ms", "may" },
    { "mt", "mlt" },
    { "my", "bur" },
    { "na", "nau" },
    { "nb", "nob" },
    { "nd", "nde" },
    { "ne", "nep" },
    { "ng", "ndo" },
    { "nl", "dut" },
    { "nn", "nno" },
    { "no", "nor" },
    { "nr", "nbl" },
    { "nv", "nav" },
    { "ny", "nya" },
    { "oc", "oci" },
    { "oj", "oji" },
    { "om", "orm" },
    { "or", "ori" },
    { "os", "oss" },
    { "pa", "pan" },
    { "pi", "pli" },
    { "pl", "pol" },
    { "ps", "pus" },
    { "pt", "por" },
    { "qu", "que" },
    { "rm", "roh" },
    { "rn", "run" },
    { "ro", "rum" },
    { "ru", "rus" },
    { "rw", "kin" },
    { "sa", "san" },
    { "sc", "srd" },
    { "sd", "snd" },
    { "se", "sme" },
    { "sg", "sag" },
    { "si", "sin" },
    { "sk", "slo" },
    { "sl", "slv" },
    { "sm", "smo" },
    { "sn", "sna" },
    { "so", "som" },
    { "sq", "alb" },
    { "sr", "scc" },
    { "ss", "ssw" },
    { "st", "sot" },
    { "su", "sun" },
    { "sv", "swe" },
    { "sw", "swa" },
    { "ta", "tam" },
    { "te", "tel" },
    { "tg", "tgk" },
    { "th", "tha" },
    { "ti", "tir" },
    { "tk", "tuk" },
    { "tl", "tgl" },
    { "tn", "tsn" },
    { "to", "ton" },
    { "tr", "tur" },
    { "ts", "tso" },
    { "tt", "tat" },
    { "tw", "twi" },
    { "ty", "tah" },
    { "ug", "uig" },
    { "uk", "ukr" },
    { "ur", "urd" },
    { "uz", "uzb" },
    { "ve", "ven" },
    { "vi", "vie" },
    { "vo", "vol" },
    { "wa", "wln" },
    { "wo", "wol" },
    { "xh", "xho" },
    { "yi", "yid" },
    { "yo", "yor" },
    { "za", "zha" },
    { "zh", "chi" },
    { "zu", "zul" },
};

// Terminology code to bibliographic code.
const Iso639Pair kCanonicalCodes[] =
{
    { "bod", "tib" },
    { "ces", "cze" },
    { "cym", "wel" },
    { "deu", "ger" },
    { "ell", "gre" },
    { "eus", "baq" },
    { "fas", "per" },
    { "fra", "fre" },
    { "hrv", "scr" },
    { "hye", "arm" },
    { "isl", "ice" },
    { "kat", "geo" },
    { "mkd", "mac" },
    { "mri", "mao" },
    { "msa", "may" },
    { "mya", "bur" },
    { "nld", "dut" },
    { "ron", "rum" },
    { "slk", "slo" },
    { "sqi", "alb" },
    { "srp", "scc" },
    { "zho", "chi" },
};

// Each language's own name, UTF-8.
const Iso639Name kNativeNames[] =
{
    { "af", "Afrikaans" },
    { "am", "አማርኛ" },
    { "ar", "العربية" },
    { "as", "অসমীয়া" },
    { "az", "Azərbaycan türkçəsi" },
    { "be", "Беларуская" },
    { "bg", "Български" },
    { "bn", "বাংলা" },
    { "br", "Brezhoneg" },
    { "bs", "Bosanski" },
    { "ca", "català; valencià" },
    { "cs", "čeština" },
    { "cy", "Cymraeg" },
    { "da", "Dansk" },
    { "de", "Deutsch" },
    { "el", "Ελληνικά, Σύγχρονα" },
    { "en", "English" },
    { "eo", "Esperanto" },
    { "es", "Español; Castellano" },
    { "et", "Eesti" },
    { "eu", "Euskara" },
    { "fa", "فارسی" },
    { "fi", "suomi" },
    { "fr", "Français" },
    { "ga", "Gaeilge" },
    { "gl", "Galego" },
    { "gu", "ગુજરાતી" },
    { "he", "עברית" },
    { "hi", "हिंदी" },
    { "hr", "Hrvatski" },
    { "hu", "magyar" },
    { "id", "Bahasa Indonesia" },
    { "is", "Íslenska" },
    { "it", "Italiano" },
    { "ja", "日本語" },
    { "kn", "ಕನ್ನಡ" },
    { "ko", "한국어" },
    { "lt", "Lietuvių" },
    { "lv", "Latviešu" },
    { "mi", "Reo Māori" },
    { "mk", "Македонски" },
    { "ml", "മലയാളം" },
    { "mn", "Монгол" },
    { "mr", "मराठी" },
    { "ms", "Bahasa Melayu" },
    { "mt", "Malti" },
    { "nb", "Norsk, bokmål" },
    { "nl", "Nederlands" },
    { "nn", "Norsk (nynorsk)" },
    { "oc", "Occitan (aprèp 1500)" },
    { "or", "ଓଡିଆ" },
    { "pa", "ਪੰਜਾਬੀ" },
    { "pl", "polski" },
    { "pt", "Português" },
    { "ro", "Română" },
    { "ru", "русский" },
    { "rw", "Ikinyarwanda" },
    { "sk", "slovenčina" },
    { "sl", "slovenščina" },
    { "sr", "српски" },
    { "sv", "Svenska" },
    { "ta", "தமிழ்" },
    { "te", "తెలుగు" },
    { "th", "ไทย" },
    { "ti", "ትግርኛ" },
    { "tr", "Türkçe" },
    { "tt", "Tatarça" },
    { "uk", "українська" },
    { "ve", "Venda" },
    { "vi", "Tiếng Việt" },
    { "wa", "Walon" },
    { "xh", "isiXhosa" },
    { "zh", "漢語" },
    { "zu", "Isi-Zulu" },
};

// Two-letter codes are packed as bytes, without case folding, so that
// only the lower-case codes of the table are found.
int iso639_str2_to_key(const unsigned char *iso639_1)
{
    return (iso639_1[0] << 8) | iso639_1[1];
}

int iso639_str2_to_key(const char *iso639_1)
{
    return iso639_str2_to_key(reinterpret_cast<const unsigned char *>(iso639_1));
}

QMap<int, QString> BuildEnglishNames(void)
{
    QMap<int, QString> map;
    for (const auto &row : kEnglishNames)
        map.insert(iso639_str3_to_key(row.m_code), QString::fromUtf8(row.m_name));
    return map;
}

QMap<int, int> BuildTwoLetterCodes(void)
{
    QMap<int, int> map;
    for (const auto &row : kTwoLetterCodes)
        map.insert(iso639_str2_to_key(row.m_from), iso639_str3_to_key(row.m_to));
    return map;
}

QMap<int, int> BuildCanonicalCodes(void)
{
    QMap<int, int> map;
    for (const auto &row : kCanonicalCodes)
        map.insert(iso639_str3_to_key(row.m_from), iso639_str3_to_key(row.m_to));
    return map;
}

} // namespace

// Defined in this order so the tables fill in this order at load.
const QMap<int, QString> _iso639_key_to_english_name = BuildEnglishNames();
static const QMap<int, int> s_iso639_key2_to_key3 = BuildTwoLetterCodes();
static const QMap<int, int> s_iso639_key_to_canonical = BuildCanonicalCodes();

// The preferences are read by every decoder and guide scanner as it is
// made, possibly on several threads at once, so their first fill is locked.
static QMutex s_languageListLock;
static QStringList s_languages;
static std::vector<int> s_languageKeys;

static QStringList iso639_get_language_list_locked(void)
{
    if (!s_languages.isEmpty())
        return s_languages;

    for (uint i = 0; ; ++i)
    {
        QString q = SettingsSource::Setting(
            QString("ISO639Language%1").arg(i), QString()).toLower();
        if (q.isEmpty())
            break;
        s_languages << q;
    }

    SettingsSource *settings = SettingsSource::Current();
    if (s_languages.isEmpty() && settings)
    {
        QString s2 = settings->GetLanguage().toLower();
        s_languages << iso639_str2_to_str3(s2);
    }

    return s_languages;
}

QStringList iso639_get_language_list(void)
{
    QMutexLocker locker(&s_languageListLock);
    return iso639_get_language_list_locked();
}

std::vector<int> iso639_get_language_key_list(void)
{
    QMutexLocker locker(&s_languageListLock);
    if (s_languageKeys.empty())
    {
        const QStringList list = iso639_get_language_list_locked();
        for (const auto &code : list)
            s_languageKeys.push_back(iso639_str3_to_key(code));
    }
    return s_languageKeys;
}

void iso639_clear_language_list(void)
{
    QMutexLocker locker(&s_languageListLock);
    s_languages.clear();
    s_languageKeys.clear();
}

QString iso639_key_toName(int iso639_2)
{
    auto it = _iso639_key_to_english_name.constFind(iso639_2);
    if (it != _iso639_key_to_english_name.constEnd())
        return *it;
    return QStringLiteral("Unknown");
}

QString iso639_str_toName(const unsigned char *iso639)
{
    if (!iso639)
        return QStringLiteral("Unknown");

    size_t len = strlen(reinterpret_cast<const char *>(iso639));
    if (len == 2)
    {
        auto it = s_iso639_key2_to_key3.constFind(iso639_str2_to_key(iso639));
        if (it != s_iso639_key2_to_key3.constEnd())
            return iso639_key_toName(*it);
    }
    else if (len == 3)
    {
        int key = iso639_key_to_canonical_key(iso639_str3_to_key(iso639));
        return iso639_key_toName(key);
    }
    return QStringLiteral("Unknown");
}

QString iso639_str2_to_str3(const QString &str2)
{
    QByteArray bytes = str2.toLatin1();
    if (bytes.size() >= 2)
    {
        auto it = s_iso639_key2_to_key3.constFind(
            iso639_str2_to_key(bytes.constData()));
        if (it != s_iso639_key2_to_key3.constEnd())
            return iso639_key_to_str3(*it);
    }
    return QStringLiteral("und");
}

int iso639_key_to_canonical_key(int iso639_2)
{
    return s_iso639_key_to_canonical.value(iso639_2, iso639_2);
}

QString GetISO639EnglishLanguageName(const QString &iso639_1)
{
    return iso639_key_toName(iso639_str3_to_key(iso639_str2_to_str3(iso639_1)));
}

static QMap<QString, QString> BuildNativeNames(void)
{
    QMap<QString, QString> map;
    for (const auto &row : kNativeNames)
        map.insert(QString::fromLatin1(row.m_code), QString::fromUtf8(row.m_name));
    return map;
}

QString GetISO639LanguageName(const QString &iso639_1)
{
    // Filled whole on first use; the compiler guards the first fill.
    static const QMap<QString, QString> s_nativeNames = BuildNativeNames();
    return s_nativeNames.value(iso639_1);
}
