// The text form of the preference tree: what Prefgroup::writeText produces and
// Preferences::loadText reads back. Reading merges into the tree it is given.

header "post_include_hpp" {
#include "prefs/prefgroup.h"
#include "prefs/prefvalue.h"
}

options {
    language = "Cpp";
}

class PrefParser extends Parser;
options {
    k = 2;
    exportVocab = Pref;
    defaultErrorHandler = false;
    buildAST = false;
}
tokens {
    FLOAT;
}
{
public:
    // The group that top-level statements go into; set before calling file().
    void setGroup(Prefgroup *group) { _group = group; }

private:
    static QByteArray text(ANTLR_USE_NAMESPACE(antlr)RefToken token)
    {
        return QByteArray::fromStdString(token->getText());
    }

    Prefgroup *_group = nullptr;
    int _depth = 0;
}

// Reading stops quietly at the first token that cannot start a statement.
file
    : ( statement )*
    ;

statement
    : group
    | assignment
    | declaration
    ;

group
{
    Prefgroup *outer = _group;
}
    : name:IDENT LCURLY
        {
            if (++_depth > Prefgroup::MAX_DEPTH)
                throw ANTLR_USE_NAMESPACE(antlr)RecognitionException("groups nested too deeply");
            _group = outer->createGroup(text(name));
            if (!_group)
                throw ANTLR_USE_NAMESPACE(antlr)RecognitionException("a value has the group's name");
        }
      ( statement )*
      RCURLY
        {
            _group = outer;
            --_depth;
        }
    ;

assignment
{
    Prefvalue *target = nullptr;
}
    : name:IDENT ASSIGN
        {
            target = _group->createValue(text(name));
            if (!target)
                throw ANTLR_USE_NAMESPACE(antlr)RecognitionException("a group has the value's name");
        }
      value[target]
    ;

// A bare name: a new value stays unset, an existing value or group is left alone.
declaration
    : name:IDENT
        {
            _group->createValue(text(name));
        }
    ;

value[Prefvalue *target]
    : s:STRING { target->setFromText(text(s)); }
    | f:FLOAT { target->setFromText(text(f)); }
    | i:INT { target->setFromText(text(i)); }
    | "true" { target->setBool(true); }
    | "false" { target->setBool(false); }
    ;

class PrefLexer extends Lexer;
options {
    k = 2;
    exportVocab = Pref;
    testLiterals = false;
    charVocabulary = '\0'..'\377';
}

WS
    : ( ' '
      | '\t'
      | '\f'
      | ( options { generateAmbigWarnings = false; }
          : "\r\n"
          | '\r'
          | '\n'
        )
        { newline(); }
      )
      { $setType(ANTLR_USE_NAMESPACE(antlr)Token::SKIP); }
    ;

COMMENT
    : ( '#' | "//" ) ( ~( '\n' | '\r' ) )*
      { $setType(ANTLR_USE_NAMESPACE(antlr)Token::SKIP); }
    ;

LCURLY : '{' ;
RCURLY : '}' ;
ASSIGN : '=' ;

IDENT
options {
    testLiterals = true;
}
    : ( 'a'..'z' | 'A'..'Z' | '_' ) ( 'a'..'z' | 'A'..'Z' | '_' | '0'..'9' )*
    ;

// The token keeps its quotes and escapes; Prefvalue::setFromText undoes them.
STRING
    : '"' ( ESC | '\n' { newline(); } | ~( '"' | '\\' | '\n' ) )* '"'
    ;

protected ESC
    : '\\' ( '"' | '\\' | 'a' | 'b' | 'f' | 'n' | 'r' | 't' | 'v' | 'x' HEX HEX )
    ;

protected HEX
    : '0'..'9' | 'A'..'F' | 'a'..'f'
    ;

protected DIGIT
    : '0'..'9'
    ;

// Numbers with a '.' become FLOAT, the others stay INT.
INT
    : ( '-' )?
      ( ( DIGIT )+ ( '.' ( DIGIT )* { $setType(FLOAT); } )?
      | '.' ( DIGIT )+ { $setType(FLOAT); }
      )
    ;
